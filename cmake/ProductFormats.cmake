# Turning the product's facts (cmake/Product.cmake) into other languages'
# literals. Kept apart so that tests/scripts can run it with any text.

# pcpos_four_field_version(<out-var> <version>): one to four numbers as
# four, the missing ones zero ("1.2" is "1.2.0.0"); anything else is an error.
function(pcpos_four_field_version out version)
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+(\\.[0-9]+(\\.[0-9]+)?)?)?$")
    message(FATAL_ERROR "The version '${version}' is not one to four numbers")
  endif()
  string(REPLACE "." ";" fields "${version}")
  list(LENGTH fields count)
  while(count LESS 4)
    string(APPEND version ".0")
    math(EXPR count "${count} + 1")
  endwhile()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# pcpos_cxx_string(<out-var> <text>): <text> as a C++ string literal, quotes
# included; UTF-8 passes through as it is.
function(pcpos_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# pcpos_shell_string(<out-var> <text>): <text> in single quotes for a POSIX
# shell, each quote in it closed, escaped and opened again; nothing inside
# is expanded when the file is sourced.
function(pcpos_shell_string out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

# pcpos_desktop_string(<out-var> <text>): <text> as a desktop entry's value,
# whose escapes start with a backslash.
function(pcpos_desktop_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# pcpos_write_product_env(<file>): the facts in PCPOS_VERSION,
# PCPOS_FILE_VERSION, PCPOS_PRODUCT_NAME, PCPOS_COMPANY_NAME and
# PCPOS_FILE_DESCRIPTION as shell assignments. The file is rewritten only
# when its text changes.
function(pcpos_write_product_env file)
  set(text "# The product's facts, written by CMake (cmake/Product.cmake); source it.\n")
  foreach(name PCPOS_VERSION PCPOS_FILE_VERSION PCPOS_PRODUCT_NAME PCPOS_COMPANY_NAME PCPOS_FILE_DESCRIPTION)
    pcpos_shell_string(quoted "${${name}}")
    string(APPEND text "${name}=${quoted}\n")
  endforeach()
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
endfunction()
