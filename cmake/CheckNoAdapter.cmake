# cmake -DNM=<nm> -DFILES=<a;b> -DCLOSURE=<file> -P CheckNoAdapter.cmake
# Fails when the reference component carries the host's adapter: a symbol of
# TPcPosActivexControl or of the server wrapper under it (pcpos::ole::TOleServer) in
# one of FILES, or pcpos_terminal among the libraries the component's link
# brings along (CLOSURE, one target a line, written at configure time).
cmake_minimum_required(VERSION 3.25)
set(failed FALSE)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${NM} -C ${file}
                  COMMAND grep -E "TPcPosActivexControl|pcpos::ole::TOleServer"
                  OUTPUT_VARIABLE found RESULTS_VARIABLE rcs)
  list(GET rcs 0 rc)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${NM} -C ${file} failed (${rc})")
    set(failed TRUE)
  elseif(NOT found STREQUAL "")
    string(REGEX REPLACE "\n$" "" found "${found}")
    string(REPLACE "\n" ";" found "${found}")
    list(LENGTH found count)
    list(GET found 0 example)
    message(SEND_ERROR "${file} carries the host's adapter: ${count} symbols, e.g. ${example}")
    set(failed TRUE)
  endif()
endforeach()
file(STRINGS ${CLOSURE} linked)
if("pcpos_terminal" IN_LIST linked)
  string(REPLACE ";" " " linked "${linked}")
  message(SEND_ERROR "the component links the adapter's library pcpos_terminal: ${linked}")
  set(failed TRUE)
endif()
if(NOT failed)
  message(STATUS "no adapter in the component (${FILES})")
endif()
