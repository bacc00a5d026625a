# GoogleTest and GoogleMock compiled for the target from Debian's sources
# (package googletest), for builds where the host's libgtest cannot be linked.
# Newer GoogleTest defines the GTest:: names itself.
set(PCPOS_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${PCPOS_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${PCPOS_GOOGLETEST_SOURCE_DIR}; "
    "run PCPOS_WITH_WINDOWS=1 scripts/deps.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# SYSTEM: our -Werror must not judge GoogleTest's own headers.
add_subdirectory(${PCPOS_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
  EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
