# The product's facts, the one place to change them: the version is the
# project's VERSION (top-level CMakeLists.txt), the names are here. Users see
# them in the window's title bar and About data, the desktop entry, every
# Windows binary's version information and the installer's "Apps & features"
# entry, and tests compare those with these.
#
# From them CMake writes, into the build folder:
#   generated/Version.h   the C++ constants (console/Version.h.in), through
#                         the pcpos_product target
#   generated/pcpos-console.desktop   the desktop entry
#   product.env           the same facts for the shell scripts, to source:
#                         PCPOS_VERSION, PCPOS_PRODUCT_NAME, PCPOS_COMPANY_NAME,
#                         PCPOS_FILE_DESCRIPTION (and PCPOS_FILE_VERSION)
# so no script reads a source file for them.
set(PCPOS_PRODUCT_NAME "Zumbar - Bank Tolvan (Test Application)")
set(PCPOS_COMPANY_NAME "Zumbar")
# The build date in the Solar Hijri calendar, year.month.day; the console's
# file description.
set(PCPOS_FILE_DESCRIPTION "1398.11.24")

include(${CMAKE_CURRENT_LIST_DIR}/ProductFormats.cmake)

# The package and file names carry the version as written in project();
# the version in the binaries (C++ header, version resources, desktop entry)
# has the four fields of a Windows version resource.
set(PCPOS_VERSION "${PROJECT_VERSION}")
pcpos_four_field_version(PCPOS_FILE_VERSION "${PCPOS_VERSION}")

# The C++ header: each text as a string literal.
foreach(_pcpos_fact PRODUCT_NAME COMPANY_NAME FILE_DESCRIPTION FILE_VERSION)
  pcpos_cxx_string(PCPOS_CXX_${_pcpos_fact} "${PCPOS_${_pcpos_fact}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/console/Version.h.in ${PROJECT_BINARY_DIR}/generated/Version.h @ONLY)
# The desktop entry (installed by console/CMakeLists.txt).
foreach(_pcpos_fact PRODUCT_NAME FILE_DESCRIPTION FILE_VERSION)
  pcpos_desktop_string(PCPOS_DESKTOP_${_pcpos_fact} "${PCPOS_${_pcpos_fact}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/pcpos-console.desktop.in
  ${PROJECT_BINARY_DIR}/generated/pcpos-console.desktop @ONLY)
add_library(pcpos_product INTERFACE)
target_include_directories(pcpos_product INTERFACE ${PROJECT_BINARY_DIR}/generated)

pcpos_write_product_env(${PROJECT_BINARY_DIR}/product.env)
