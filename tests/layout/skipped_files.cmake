# Names, after ctest's summary, the test files a run went without:
#   cmake -DLOG=<build>/Testing/Temporary/LastTest.log -P skipped_files.cmake
# A test that cannot read a file kept outside the project prints "skipped <file>: <why>"
# (tests/support/TestPaths.h) and passes, so its line is only in ctest's log. This prints one
# line per such file, with the number of checks that went without it and the tests' reason;
# nothing when every file was there (or when there is no log). It never fails: `make test`'s
# status is ctest's.

if(NOT LOG OR NOT EXISTS "${LOG}")
  return()
endif()

file(STRINGS "${LOG}" lines REGEX "^skipped [^ :]+: ")
set(files "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^skipped ([^ :]+): (.*)$" matched "${line}")
  set(file "${CMAKE_MATCH_1}")
  list(FIND files "${file}" known)
  if(known LESS 0)
    list(APPEND files "${file}")
    set(checks_${file} 0)
    set(why_${file} "${CMAKE_MATCH_2}")
  endif()
  math(EXPR checks_${file} "${checks_${file}} + 1")
endforeach()

foreach(file IN LISTS files)
  if("${checks_${file}}" EQUAL 1)
    set(checks "1 check")
  else()
    set(checks "${checks_${file}} checks")
  endif()
  # To standard output (message() would write to standard error), after ctest's own lines.
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "Skipped ${file} in ${checks}: ${why_${file}}")
endforeach()
