# Checks the source tree's layering and umbrella headers:
#   cmake -DROOT=<tree> -P check_layout.cmake
# 1. A file of a layer folder (or of its mirror under tests/) includes no header of a folder
#    above its own in the layer order below.
# 2. Each library folder's umbrella header (scene/scene.h) includes every header of its folder
#    but those whose first line says they are internal to their layer.
# Prints every offence and fails when there is one.

# Lowest first; a folder may include its own headers and those of the folders before it.
set(LAYERS platform foundation fbx animation scene character reader viewer viewer/gui viewer/app)
# Folders whose umbrella header is named after them (the program's entry point has none).
set(UMBRELLA_FOLDERS platform foundation fbx animation scene character reader viewer viewer/gui)

if(NOT ROOT)
  message(FATAL_ERROR "check_layout: set ROOT to the source tree")
endif()

# The rank of the deepest layer folder that PATH (relative, ending in /) lies in, or -1.
function(layer_rank path out)
  set(best -1)
  set(best_length 0)
  set(rank 0)
  foreach(layer ${LAYERS})
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} prefix)
    if(prefix STREQUAL "${layer}/" AND length GREATER best_length)
      set(best ${rank})
      set(best_length ${length})
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

set(offences 0)

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.h ${ROOT}/*.cpp)
foreach(source ${sources})
  # Build trees and anything outside the layer folders and their test mirrors are not checked.
  set(folder_path "${source}")
  string(REGEX REPLACE "^tests/" "" folder_path "${folder_path}")
  layer_rank("${folder_path}" own_rank)
  if(own_rank LESS 0)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    layer_rank("${header}" header_rank)
    if(header_rank GREATER own_rank)
      list(GET LAYERS ${header_rank} header_layer)
      list(GET LAYERS ${own_rank} own_layer)
      message("${source}: includes \"${header}\" of ${header_layer}/, above ${own_layer}/")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()

foreach(folder ${UMBRELLA_FOLDERS})
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    continue()
  endif()
  get_filename_component(name ${folder} NAME)
  set(umbrella ${folder}/${name}.h)
  if(NOT EXISTS ${ROOT}/${umbrella})
    message("${folder}/: no umbrella header ${umbrella}")
    math(EXPR offences "${offences} + 1")
    continue()
  endif()
  file(READ ${ROOT}/${umbrella} umbrella_text)
  file(GLOB headers RELATIVE ${ROOT} ${ROOT}/${folder}/*.h)
  foreach(header ${headers})
    if(header STREQUAL umbrella)
      continue()
    endif()
    file(STRINGS ${ROOT}/${header} first_line LIMIT_COUNT 2)
    string(FIND "${first_line}" "internal to" internal)
    string(FIND "${umbrella_text}" "#include \"${header}\"" found)
    if(internal LESS 0 AND found LESS 0)
      message("${umbrella}: does not include \"${header}\"")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "check_layout: ${offences} offence(s)")
endif()
message("check_layout: layers and umbrella headers in order")
