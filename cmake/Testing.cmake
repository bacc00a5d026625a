# pcpos_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [ONE_PROCESS_UNDER_EMULATOR])
# One test executable; every case becomes its own CTest test. The runner sets
# QT_QPA_PLATFORM=offscreen itself so no display is ever needed.
#
# Parameterised cases are named by their instantiation's name generator;
# NO_PRETTY_VALUES keeps CTest's discovery from appending a dump of
# GetParam() to those names (a dump that may even hold pointer bytes).
#
# In a cross build the cases run under the emulator (Wine), one program start
# per case as well, unless the suite says otherwise (below): a start costs
# about a second (several for 32-bit programs under qemu). Listing the cases
# waits longer there.
#
# ONE_PROCESS_UNDER_EMULATOR: in a cross build the whole program is one CTest
# test instead, its cases in one process (the failing ones are named in the
# output): a start under Wine costs far more than most cases (under qemu,
# seconds), so this saves most of the leg's time. The program's cap is four
# times a case's. Socket-heavy suites used to hang or end early that way after
# a few dozen cases; the cause was a program holding both of Asio's thread
# types (the top-level CMakeLists.txt now gives every file the same one).

# PCPOS_TEST_TIMEOUT caps each case; a case that hangs fails after that long
# instead of holding up the run. The Windows presets set it for Wine.
set(PCPOS_TEST_TIMEOUT 120 CACHE STRING "Seconds a single test case may take")

function(pcpos_gtest name)
  cmake_parse_arguments(ARG "ONE_PROCESS_UNDER_EMULATOR" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  pcpos_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING AND ARG_ONE_PROCESS_UNDER_EMULATOR)
    # A target named as the command runs through CMAKE_CROSSCOMPILING_EMULATOR.
    add_test(NAME ${name} COMMAND ${name})
    math(EXPR program_timeout "${PCPOS_TEST_TIMEOUT} * 4")
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${program_timeout})
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(discovery_timeout 300)
  else()
    set(discovery_timeout 60)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}" TIMEOUT ${PCPOS_TEST_TIMEOUT})
endfunction()
