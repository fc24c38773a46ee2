# The Windows backend: WebView2 in a Win32 window, built against the WebView2 SDK that
# scripts/test-windows restores from NuGet into the build folder. mingw can't link the
# SDK's static loader, so the program loads WebView2Loader.dll from its own folder.
set(ZELVIN_WEBVIEW2_SDK "" CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(webview2_include ${ZELVIN_WEBVIEW2_SDK}/build/native/include)
set(ZELVIN_WEBVIEW2_LOADER ${ZELVIN_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll CACHE INTERNAL "")
if(NOT EXISTS ${webview2_include}/WebView2.h OR NOT EXISTS ${ZELVIN_WEBVIEW2_LOADER})
  message(FATAL_ERROR "The WebView2 SDK is missing: ZELVIN_WEBVIEW2_SDK names the restored package "
                      "Microsoft.Web.WebView2 (scripts/test-windows restores it), or build with -DZELVIN_BUILD_SHELL=OFF")
endif()

# WebView2.h includes "EventToken.h", which mingw spells eventtoken.h.
set(webview2_forward ${CMAKE_CURRENT_BINARY_DIR}/webview2-forward)
file(CONFIGURE OUTPUT ${webview2_forward}/EventToken.h CONTENT "#include <eventtoken.h>\n")
# The same headers for the tests' stand-in loader.
set(ZELVIN_WEBVIEW2_INCLUDES ${webview2_include} ${webview2_forward} CACHE INTERNAL "")

# The browser version this SDK was made for: the environment asks for a runtime at least as new.
file(STRINGS ${webview2_include}/WebView2EnvironmentOptions.h target_version
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
if(NOT target_version MATCHES "L\"([0-9.]+)\"")
  message(FATAL_ERROR "No target browser version in the WebView2 SDK's headers")
endif()
set(webview2_target_version ${CMAKE_MATCH_1})

file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/window*_win32.cc)
add_library(zelvin_shell STATIC ${win32_sources} startup.cc app_builder.cc)
target_include_directories(zelvin_shell SYSTEM PRIVATE ${webview2_include} ${webview2_forward})
target_compile_definitions(zelvin_shell PRIVATE ZELVIN_WEBVIEW2_TARGET_VERSION="${webview2_target_version}")
target_link_libraries(zelvin_shell PUBLIC zelvin_shell_common zelvin_process ole32 uuid shlwapi user32 gdi32
                                   PRIVATE zelvin_warnings)

# The program's resources: its icon, drawn at build time from the window's own pixels so
# that Explorer and the taskbar show it before the window opens; a version resource with the
# application's identity (read from app_context.h, where the program has it); its manifest.
enable_language(RC)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/app_context.h identity REGEX "std::string (product_name|version|title) = ")
foreach(line IN LISTS identity)
  if(line MATCHES "std::string ([a-z_]+) = \"([^\"]*)\"")
    set(zelvin_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT zelvin_version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$" OR NOT zelvin_product_name OR NOT zelvin_title)
  message(FATAL_ERROR "No product name, title or version of the form 1.2.3 in shell/app_context.h")
endif()
string(REPLACE "." "," zelvin_version_commas ${zelvin_version})
set(zelvin_icon ${CMAKE_CURRENT_BINARY_DIR}/zelvin.ico)
set(zelvin_manifest ${CMAKE_CURRENT_SOURCE_DIR}/zelvin.exe.manifest)
add_custom_command(
  OUTPUT ${zelvin_icon}
  COMMAND ${icon_tool} ${zelvin_icon}
  DEPENDS ${icon_tool_target} ${icon_tool}
  COMMENT "Drawing zelvin.ico"
  VERBATIM)
set(zelvin_resources ${CMAKE_CURRENT_BINARY_DIR}/zelvin.rc)
configure_file(zelvin.rc.in ${zelvin_resources} @ONLY)
set_source_files_properties(${zelvin_resources} PROPERTIES OBJECT_DEPENDS "${zelvin_icon};${zelvin_manifest}")

add_executable(zelvin WIN32 main.cc ${zelvin_resources})
target_link_libraries(zelvin PRIVATE zelvin_shell zelvin_warnings)
# An optimised build ships without symbols.
target_link_options(zelvin PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

# What a Windows user gets: one folder with the program, the loader beside it and the
# loader's licence and notices (whose terms ask for them to come along), and the same as a zip.
# The program is a release build: scripts/test-windows makes one on its own and names it in
# ZELVIN_WINDOWS_PROGRAM; without it, the folder takes this build's.
set(ZELVIN_WINDOWS_PROGRAM "" CACHE FILEPATH "The zelvin.exe the Windows folder ships (default: this build's own)")
if(ZELVIN_WINDOWS_PROGRAM)
  set(shipped_program ${ZELVIN_WINDOWS_PROGRAM})
else()
  set(shipped_program $<TARGET_FILE:zelvin>)
endif()
set(ZELVIN_WINDOWS_FOLDER ${CMAKE_BINARY_DIR}/zelvin-windows CACHE INTERNAL "")
set(windows_zip ${CMAKE_BINARY_DIR}/zelvin-windows.zip)
add_custom_command(
  OUTPUT ${windows_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZELVIN_WINDOWS_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELVIN_WINDOWS_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy ${shipped_program} ${ZELVIN_WEBVIEW2_LOADER} ${ZELVIN_WINDOWS_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy ${ZELVIN_WEBVIEW2_SDK}/LICENSE.txt ${ZELVIN_WINDOWS_FOLDER}/WebView2Loader-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${ZELVIN_WEBVIEW2_SDK}/NOTICE.txt ${ZELVIN_WINDOWS_FOLDER}/WebView2Loader-NOTICE.txt
  COMMAND ${CMAKE_COMMAND} -E tar cf ${windows_zip} --format=zip zelvin-windows
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS zelvin ${shipped_program} ${ZELVIN_WEBVIEW2_LOADER} ${ZELVIN_WEBVIEW2_SDK}/LICENSE.txt ${ZELVIN_WEBVIEW2_SDK}/NOTICE.txt
  COMMENT "Gathering zelvin-windows")
add_custom_target(zelvin_windows_folder ALL DEPENDS ${windows_zip})
