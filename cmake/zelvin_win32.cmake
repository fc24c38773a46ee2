# What the Windows build takes from this machine, and what it leaves out.

# nlohmann-json is headers only: its folder alone is put on the include path, never the
# whole of /usr/include (whose C library headers are this machine's, not Windows').
set(zelvin_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
if(NOT EXISTS ${zelvin_json_include}/nlohmann/json.hpp)
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json is missing (Debian package nlohmann-json3-dev)")
  endif()
  file(MAKE_DIRECTORY ${zelvin_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${zelvin_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${zelvin_json_include})

# GoogleTest built with the toolchain from Debian's sources (package googletest).
macro(zelvin_win32_googletest)
  set(ZELVIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${ZELVIN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZELVIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endmacro()
