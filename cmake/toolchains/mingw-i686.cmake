# Cross-build for Windows (x86) with Debian's MinGW-w64, posix thread model
# (std::thread and GoogleTest need it). Everything the programs need from the
# compiler's runtime is linked in statically: no libgcc, libstdc++ or
# winpthread DLL has to travel with them.
set(PCPOS_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
