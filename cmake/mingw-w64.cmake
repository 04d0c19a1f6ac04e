# Cross build of the Windows program with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix): cmake -S . -B build-windows
# --toolchain cmake/mingw-w64.cmake.  Programs built here (the tests) run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's 64-bit loader, quiet, in a locale of its own, with its own prefix
# inside the build folder (independent of HOME; made on the first run, which
# takes a while), through run-under-wine, which keeps Wine's services off
# CTest's pipes and starts and ends the Wine session that a test run shares
# (VELDARIN_WINE_SESSION, with --start-session or --end-session).  A given
# -DCMAKE_CROSSCOMPILING_EMULATOR is taken as it stands.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELDARIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(VELDARIN_WINE)
    set(VELDARIN_WINE_SESSION ${CMAKE_CURRENT_LIST_DIR}/run-under-wine ${CMAKE_BINARY_DIR}/wine ${VELDARIN_WINE})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDARIN_WINE_SESSION})
  endif()
endif()
