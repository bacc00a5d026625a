# Shared part of the MinGW-w64 toolchain files; PCPOS_MINGW_TRIPLE is set by
# the file that includes this one.
set(CMAKE_SYSTEM_NAME Windows)
# Windows 7 SP1 and later (the floor the top-level CMakeLists.txt sets).
set(CMAKE_SYSTEM_VERSION 6.1)
if(PCPOS_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(PCPOS_WINDOWS_ARCH x64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(PCPOS_WINDOWS_ARCH x86)
endif()

set(CMAKE_C_COMPILER ${PCPOS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PCPOS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PCPOS_MINGW_TRIPLE}-windres)

# Only the toolchain's own tree is searched for libraries and headers; the
# header-only dependencies from the host are staged by cmake/CrossHeaders.cmake
# so that /usr/include itself never reaches the cross compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${PCPOS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs (and gtest's discovery) run under Wine, in this build's own
# prefix. The wrapper finds the right loader for the bitness.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh;${PCPOS_WINDOWS_ARCH})
