# The header-only libraries (Asio, nlohmann-json, CLI11) come from the build
# machine's Debian packages in a cross build too. /usr/include itself must
# never reach the cross compiler (its C library headers would shadow the
# toolchain's), so each library's folder is linked into a folder of the build
# tree that holds nothing else, and the targets point there.
set(PCPOS_HOST_INCLUDE_DIR /usr/include CACHE PATH
  "Where the build machine's header-only libraries are installed")
set(_pcpos_staged ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_pcpos_staged})
foreach(entry asio.hpp asio nlohmann CLI)
  if(NOT EXISTS ${PCPOS_HOST_INCLUDE_DIR}/${entry})
    message(FATAL_ERROR "${PCPOS_HOST_INCLUDE_DIR}/${entry} is missing; run scripts/deps.sh")
  endif()
  file(CREATE_LINK ${PCPOS_HOST_INCLUDE_DIR}/${entry} ${_pcpos_staged}/${entry} SYMBOLIC)
endforeach()

set(ASIO_INCLUDE_DIR ${_pcpos_staged} CACHE PATH "Asio headers" FORCE)
foreach(target nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_pcpos_staged})
endforeach()
