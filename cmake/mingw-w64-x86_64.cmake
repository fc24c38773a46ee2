# Cross-builds for 64-bit Windows with Debian's mingw-w64 GCC (the posix threads variant,
# which std::thread and std::mutex need). The runtime is linked in statically, so the
# programs run on a Windows machine (or under wine) without mingw's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELVIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character Windows functions by default, and the Windows 10 API.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

# Test programs run under wine when ctest runs them on Linux, with a fixed address layout
# (the script says why).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZELVIN_WINE wine)
  if(ZELVIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-fixed-layout.sh)
  endif()
endif()
