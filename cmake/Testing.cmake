# pcpos_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One test executable; every case becomes its own CTest test. The runner sets
# QT_QPA_PLATFORM=offscreen itself so no display is ever needed.
#
# Parameterised cases are named by their instantiation's name generator;
# NO_PRETTY_VALUES keeps CTest's discovery from appending a dump of
# GetParam() to those names (a dump that may even hold pointer bytes).
function(pcpos_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pcpos_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}" TIMEOUT 120)
endfunction()
