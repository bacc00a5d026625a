# The product's version and names as the build made them (sourced):
# CMake writes them into every build folder as product.env
# (cmake/Product.cmake), so a script reads the facts of the very build it
# packs or tests, and no script reads a source file for them.

# pcpos_product_env BUILD-DIR [PRESET]: sets PCPOS_VERSION,
# PCPOS_PRODUCT_NAME, PCPOS_COMPANY_NAME and PCPOS_FILE_DESCRIPTION from
# BUILD-DIR/product.env. With PRESET, a build folder not yet configured is
# configured with it first; without, a missing file ends the script.
pcpos_product_env() {
  local build=$1 preset=${2:-} me=${0##*/} name
  if [[ ! -f "$build/product.env" && -n "$preset" ]]; then
    cmake --preset "$preset" >/dev/null
  fi
  if [[ ! -f "$build/product.env" ]]; then
    echo "$me: $build/product.env is missing; configure that build first" >&2
    exit 1
  fi
  # shellcheck source=/dev/null
  source "$build/product.env"
  for name in PCPOS_VERSION PCPOS_PRODUCT_NAME PCPOS_COMPANY_NAME PCPOS_FILE_DESCRIPTION; do
    [[ -n "${!name:-}" ]] || { echo "$me: $build/product.env has no $name" >&2; exit 1; }
  done
}
