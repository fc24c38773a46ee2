# What every Zelvin target shares: its warnings, how a folder's sources are chosen, and the
# one function that makes a folder's library.

option(ZELVIN_WERROR "Treat compiler warnings as errors" OFF)

# zelvin_warnings: the warning set. Every target links it PRIVATE; zelvin_check_warnings()
# refuses a tree where one doesn't.
add_library(zelvin_warnings INTERFACE)
# For the compilers only: the Windows program's resource compiler takes none of them.
set(zelvin_warning_flags -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(ZELVIN_WERROR)
  list(APPEND zelvin_warning_flags -Werror)
endif()
target_compile_options(zelvin_warnings INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:${zelvin_warning_flags}>")

# zelvin_folder_sources(<var> <folder>)
# The .cc files of one folder for this system: a *_win32.cc file on Windows, a *_posix.cc
# file elsewhere, every other .cc file everywhere. New files need no edit here.
function(zelvin_folder_sources var folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cc)
  list(FILTER sources EXCLUDE REGEX "_(win32|posix)\\.cc$")
  if(WIN32)
    file(GLOB os_sources CONFIGURE_DEPENDS ${folder}/*_win32.cc)
  else()
    file(GLOB os_sources CONFIGURE_DEPENDS ${folder}/*_posix.cc)
  endif()
  set(${var} ${sources} ${os_sources} PARENT_SCOPE)
endfunction()

# zelvin_library(<folder> [DEPS target...] [PRIVATE_DEPS target...])
# zelvin_<folder>: a static library of the folder's sources, or, while the folder has no .cc
# file, an interface library that passes its DEPS on.
function(zelvin_library folder)
  cmake_parse_arguments(L "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  set(name zelvin_${folder})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  zelvin_folder_sources(sources ${dir})
  if(sources)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    add_library(${name} STATIC ${sources} ${headers})
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS} zelvin_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# zelvin_own_targets(<var>): the targets built from sources in this tree (a library built
# from sources outside it, such as GoogleTest in the Windows build, inside the build folder,
# or added as a SYSTEM folder, such as the Windows build's Brotli, is not ours).
function(zelvin_own_targets var)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(own "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      string(FIND "${subdir}/" "${CMAKE_SOURCE_DIR}/" at)
      string(FIND "${subdir}/" "${CMAKE_BINARY_DIR}/" in_build)
      get_property(system DIRECTORY ${subdir} PROPERTY SYSTEM)
      if(at EQUAL 0 AND NOT in_build EQUAL 0 AND NOT system)
        list(APPEND dirs ${subdir})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        list(APPEND own ${target})
      endif()
    endforeach()
  endwhile()
  set(${var} ${own} PARENT_SCOPE)
endfunction()

# zelvin_check_warnings(): fails the configure step when one of our targets doesn't link
# zelvin_warnings.
function(zelvin_check_warnings)
  zelvin_own_targets(targets)
  set(missing "")
  foreach(target IN LISTS targets)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "zelvin_warnings" IN_LIST links)
      list(APPEND missing ${target})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "These targets don't link zelvin_warnings: ${missing}")
  endif()
endfunction()

# ZELVIN_UNITY_BUILD: our targets compile their sources a few at a time in one unit, which
# parses the heavy headers (GoogleTest, JSON) once per batch instead of once per file. The
# test scripts use it to keep CI short; the ordinary build compiles file by file, so a file
# that misses an include still fails there.
option(ZELVIN_UNITY_BUILD "Compile our targets as unity builds" OFF)
function(zelvin_apply_unity_build)
  if(ZELVIN_UNITY_BUILD)
    zelvin_own_targets(targets)
    set_target_properties(${targets} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()
