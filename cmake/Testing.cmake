# pcpos_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One test executable; every case becomes its own CTest test. The runner sets
# QT_QPA_PLATFORM=offscreen itself so no display is ever needed.
#
# NAMED_CASES: every parameterised case is named by its instantiation's name
# generator, so CTest uses gtest's names as they are. Without it CTest's
# discovery appends a dump of GetParam() to every named case.
function(pcpos_gtest name)
  cmake_parse_arguments(ARG "NAMED_CASES" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(values)
  if(ARG_NAMED_CASES)
    set(values NO_PRETTY_VALUES)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  pcpos_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    ${values}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}" TIMEOUT 120)
endfunction()
