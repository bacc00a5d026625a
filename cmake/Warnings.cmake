# Our own code builds with warnings as errors; third-party headers come in as SYSTEM.
function(pcpos_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations
    # GCC 12 warns that ThreadSanitizer cannot see Asio's standalone fences.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
endfunction()
