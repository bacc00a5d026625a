# Build-time tools for a cross-build. The picture decoder
# (resources/EmbedImage.cpp) needs Qt, which exists only for the build
# machine, so it is built there by a small project of its own
# (cmake/host-tools) with the default host compiler and no toolchain file,
# and is offered to the rest of the build as the imported executable
# `pcpos_embed_image`, the same name a native build gives the tool itself.
include_guard(GLOBAL)
include(ExternalProject)

set(_pcpos_host_dir ${CMAKE_BINARY_DIR}/host-tools)
set(_pcpos_embed_image ${_pcpos_host_dir}/build/pcpos_embed_image)

# The cross environment must not leak into the host project.
ExternalProject_Add(pcpos_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host-tools
  PREFIX ${_pcpos_host_dir}
  BINARY_DIR ${_pcpos_host_dir}/build
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DPCPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  CMAKE_CACHE_DEFAULT_ARGS
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_pcpos_embed_image}
  USES_TERMINAL_BUILD ON)

add_executable(pcpos_embed_image IMPORTED GLOBAL)
set_target_properties(pcpos_embed_image PROPERTIES IMPORTED_LOCATION ${_pcpos_embed_image})
add_dependencies(pcpos_embed_image pcpos_host_tools)
