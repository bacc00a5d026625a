# Our own code builds with warnings as errors; third-party headers come in as SYSTEM.
function(pcpos_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()
