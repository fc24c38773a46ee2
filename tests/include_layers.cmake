# Fails when a source file's #include "..." points against the layering of the tree:
# a folder includes from itself and from the layers below it, the game folders of one layer
# don't include each other, and nothing includes from tests/ or bench/ (they may include
# anything, so they are not read).
#   cmake -DSOURCE_DIR=<top of the tree> -P tests/include_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Lowest first; the folders of one entry are peers.
set(layers platform core "minecraft steam drive tunnel" process app shell testhost "tests bench")
set(unchecked tests bench)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

set(rank 0)
set(checked "")
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
    if(NOT folder IN_LIST unchecked)
      list(APPEND checked ${folder})
    endif()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(include_regex "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
set(files_read 0)
set(includes_read 0)
set(violations "")
foreach(folder IN LISTS checked)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR files_read "${files_read} + 1")
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE shown)
    cmake_path(GET file PARENT_PATH file_dir)
    file(STRINGS "${file}" lines REGEX "${include_regex}")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "${include_regex}")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      math(EXPR includes_read "${includes_read} + 1")
      # "x.h" is a neighbour; "../y/x.h" is resolved against the including file's folder;
      # anything else is named from the top of the tree.
      if(included MATCHES "^\\.\\.?/")
        cmake_path(ABSOLUTE_PATH included BASE_DIRECTORY "${file_dir}" NORMALIZE OUTPUT_VARIABLE resolved)
        cmake_path(RELATIVE_PATH resolved BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE from_top)
      elseif(included MATCHES "/")
        set(from_top "${included}")
      else()
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" target_folder "${from_top}")
      if(NOT DEFINED rank_${target_folder} OR target_folder STREQUAL folder)
        continue()
      endif()
      if(rank_${target_folder} GREATER_EQUAL rank_${folder})
        list(APPEND violations "  ${shown}: #include \"${included}\" (${folder}/ may not include ${target_folder}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_read EQUAL 0)
  message(FATAL_ERROR "No source file found under ${SOURCE_DIR}")
endif()
if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n" listed)
  message(FATAL_ERROR "${count} include(s) against the layering "
                      "(platform -> core -> minecraft/steam/drive/tunnel -> process -> app -> shell -> testhost):\n${listed}")
endif()
message(STATUS "${includes_read} includes in ${files_read} files follow the layering")
