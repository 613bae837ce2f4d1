cmake_minimum_required(VERSION 3.25)

# cmake -DTEMPLATE=in -DNUMBERS=file -DOUTPUT=out -P SubstituteSkinNumbers.cmake
#
# Writes OUTPUT: TEMPLATE with every @NAME@ replaced by the value of NAME=value in the
# NUMBERS file (lines starting with # are comments). A placeholder the numbers file does
# not define, or a line it cannot read, fails the step and leaves OUTPUT as it was, so a
# misspelt name never reaches the layout script.

foreach(var TEMPLATE NUMBERS OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SubstituteSkinNumbers: -D${var}= is missing")
  endif()
endforeach()

file(STRINGS ${NUMBERS} lines)
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
    message(FATAL_ERROR "${NUMBERS}: not a NAME=value line: ${line}")
  endif()
  set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  list(APPEND names ${CMAKE_MATCH_1})
endforeach()

file(READ ${TEMPLATE} text)
string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" placeholders "${text}")
list(REMOVE_DUPLICATES placeholders)
set(unknown)
foreach(placeholder IN LISTS placeholders)
  string(REGEX REPLACE "^@(.*)@$" "\\1" name ${placeholder})
  if(name IN_LIST names)
    string(REPLACE "${placeholder}" "${value_${name}}" text "${text}")
  else()
    list(APPEND unknown ${placeholder})
  endif()
endforeach()
if(unknown)
  list(JOIN unknown ", " unknown)
  message(FATAL_ERROR "${TEMPLATE}: unknown placeholder ${unknown} (not in ${NUMBERS})")
endif()

file(WRITE ${OUTPUT}.partial "${text}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
