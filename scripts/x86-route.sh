# How 32-bit Windows programs run here, for scripts/wine-run.sh and
# scripts/deps.sh (sourced by both): natively where the kernel runs 32-bit
# code, else under qemu-user.
#
# PCPOS_X86_ROUTE chooses:
#   auto     (the default) natively where the kernel runs 32-bit code, else qemu
#   qemu     always under qemu, even where the kernel could run it natively,
#            so that the slowest kind of machine can be timed on any machine
#   native   always natively; an error where the kernel cannot

# pcpos_x86_route CHECK...: prints native or qemu. CHECK... is the command
# that succeeds where this kernel runs 32-bit programs; it runs only when the
# choice depends on it. A PCPOS_X86_ROUTE it cannot honour is an error that
# says why (status 2).
pcpos_x86_route() {
  local me=${0##*/}
  case "${PCPOS_X86_ROUTE:-auto}" in
    auto)
      if "$@" >/dev/null 2>&1; then echo native; else echo qemu; fi ;;
    qemu) echo qemu ;;
    native)
      if "$@" >/dev/null 2>&1; then
        echo native
      else
        echo "$me: PCPOS_X86_ROUTE=native, but this kernel does not run 32-bit programs" \
          "(IA-32 emulation is off); leave it unset or set it to auto or qemu" >&2
        return 2
      fi ;;
    *)
      echo "$me: PCPOS_X86_ROUTE must be auto, qemu or native, not '$PCPOS_X86_ROUTE'" >&2
      return 2 ;;
  esac
}
