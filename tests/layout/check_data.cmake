# Checks that a clone with nothing beside it holds all the test data it needs:
#   cmake -DROOT=<tree> -P check_data.cmake
# 1. No build file or source reads outside the checkout: no path that climbs out of the tree to
#    the shared test data, but in tests/support/TestPaths.h, the one place that reads the files
#    which may not be copied into the project (tests skip them when they are not there).
# 2. Every test file that the tests, benchmarks and fuzz targets name (quoted in their sources,
#    in the first column of a table, or as a golden listing's name "<file>.fbx.txt") is in
#    testdata/fbx, or is one of the files TestPaths.h reads from outside.
# 3. testdata/fbx/SOURCES.md names every FBX file of testdata/fbx and every file read from
#    outside, and no file read from outside has been copied in.
# Prints every offence and fails when there is one.

if(NOT ROOT)
  message(FATAL_ERROR "check_data: set ROOT to the source tree")
endif()

set(OUTSIDE_READER tests/support/TestPaths.h)
set(DATA testdata/fbx)
# A test file's name: the scene, its FBX version and its form; with its folder or without.
set(NAME_REGEX "((ufbx|others)/)?[A-Za-z0-9_]+_[0-9][0-9][0-9][0-9]_(ascii|binary)[A-Za-z0-9_]*[.]fbx")
# A path out of the tree: to the shared folder beside it, or from a directory variable upwards.
set(OUTSIDE_REGEX "[.][.]/shared|shared/testdata|_DIR}/[.][.]")

set(offences 0)
# A function, not a macro: the offending line's own "${...}" must stay as it stands.
function(offence text)
  message("${text}")
  math(EXPR count "${offences} + 1")
  set(offences ${count} PARENT_SCOPE)
endfunction()

# Everything that builds or runs the tests, benchmarks and fuzz targets; build trees, git's own
# files and these checks with their fixtures are left out.
file(GLOB_RECURSE candidates RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp ${ROOT}/*.cmake ${ROOT}/CMakeLists.txt
  ${ROOT}/Makefile ${ROOT}/.ci/*)
set(sources "")
foreach(candidate ${candidates})
  if(NOT candidate MATCHES "^(build[^/]*|[.]git|tests/layout)/")
    list(APPEND sources ${candidate})
  endif()
endforeach()

# 1. Reads outside the checkout.
foreach(source ${sources})
  if(source STREQUAL OUTSIDE_READER)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "${OUTSIDE_REGEX}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    offence("${source}: reads outside the checkout: ${line}")
  endforeach()
endforeach()

# The files read from outside, as TestPaths.h lists them ("others/<file>").
set(outside "")
if(EXISTS ${ROOT}/${OUTSIDE_READER})
  file(STRINGS ${ROOT}/${OUTSIDE_READER} lines REGEX "\"others/[^\"]*[.]fbx\"")
  foreach(line ${lines})
    string(REGEX MATCH "others/[^\"]*[.]fbx" name "${line}")
    list(APPEND outside ${name})
  endforeach()
endif()

# The test data as committed: paths below testdata/fbx and bare file names.
file(GLOB_RECURSE data_files RELATIVE ${ROOT}/${DATA} ${ROOT}/${DATA}/*.fbx)
set(data_names "")
foreach(file ${data_files})
  get_filename_component(name ${file} NAME)
  list(APPEND data_names ${name})
endforeach()

# 2. Every test file named.
set(named "")
foreach(source ${sources})
  if(source MATCHES "^(tests|bench|fuzz)/.*[.](h|cpp)$")
    file(STRINGS ${ROOT}/${source} lines REGEX "\"${NAME_REGEX}\"")
    foreach(line ${lines})
      string(REGEX MATCHALL "\"${NAME_REGEX}\"" quoted "${line}")
      foreach(name ${quoted})
        string(REPLACE "\"" "" name "${name}")
        list(APPEND named "${source}|${name}")
      endforeach()
    endforeach()
  endif()
endforeach()
file(GLOB_RECURSE tables RELATIVE ${ROOT} ${ROOT}/tests/*.tsv ${ROOT}/${DATA}/*.tsv)
foreach(table ${tables})
  if(table MATCHES "^tests/layout/")
    continue()
  endif()
  file(STRINGS ${ROOT}/${table} lines REGEX "^[^\t#]*[.]fbx\t")
  foreach(line ${lines})
    string(REGEX REPLACE "\t.*$" "" name "${line}")
    list(APPEND named "${table}|${name}")
  endforeach()
endforeach()
file(GLOB_RECURSE goldens RELATIVE ${ROOT} ${ROOT}/tests/*.fbx.txt)
foreach(golden ${goldens})
  if(NOT golden MATCHES "^tests/layout/")
    get_filename_component(name ${golden} NAME)
    string(REGEX REPLACE "[.]txt$" "" name "${name}")
    list(APPEND named "${golden}|${name}")
  endif()
endforeach()

foreach(entry ${named})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 where)
  list(GET parts 1 name)
  get_filename_component(bare ${name} NAME)
  list(FIND outside "${name}" as_outside)
  list(FIND outside "others/${bare}" bare_outside)
  if(as_outside GREATER -1 OR (bare STREQUAL name AND bare_outside GREATER -1))
    continue()
  endif()
  if(name MATCHES "/")
    list(FIND data_files "${name}" found)
  else()
    list(FIND data_names "${name}" found)
  endif()
  if(found LESS 0)
    offence("${where}: names ${name}, which is not in ${DATA}")
  endif()
endforeach()

# 3. The provenance note.
if(NOT EXISTS ${ROOT}/${DATA}/SOURCES.md)
  offence("${DATA}: no SOURCES.md saying where its files came from")
else()
  file(READ ${ROOT}/${DATA}/SOURCES.md note)
  foreach(name ${data_names} ${outside})
    list(FIND outside "others/${name}" copied)
    if(copied GREATER -1)
      continue()  # an offence of its own below
    endif()
    string(FIND "${note}" "| ${name} |" listed)
    if(listed LESS 0)
      offence("${DATA}/SOURCES.md: does not give the source of ${name}")
    endif()
  endforeach()
endif()
foreach(name ${outside})
  get_filename_component(bare ${name} NAME)
  list(FIND data_names "${bare}" copied)
  if(copied GREATER -1)
    offence("${DATA}: holds ${bare}, which may not be copied into the project")
  endif()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "check_data: ${offences} offence(s)")
endif()
list(LENGTH data_files file_count)
list(LENGTH named name_count)
message("check_data: nothing read outside the checkout; ${name_count} mentions of test files, all of the ${file_count} files of ${DATA} or read from outside")
