# pcpos_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One test executable; every case becomes its own CTest test. The runner sets
# QT_QPA_PLATFORM=offscreen itself so no display is ever needed.
#
# In a cross build the programs run under the emulator (Wine), where every
# start costs one to several seconds, and many more for 32-bit programs under
# qemu: listing and starting each case on its own would multiply the run by
# the number of cases. There the whole program is one CTest test; on failure
# its own output names the failing cases.
function(pcpos_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pcpos_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}" TIMEOUT 120)
  endif()
endfunction()
