# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads:
# the win32 thread model has no std::thread or std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QX_MINGW}-windres)
# Libraries and packages come only from the Windows roots: mingw's own, plus
# the folders scripts/windows builds Qt, curl and nettle into.
set(CMAKE_FIND_ROOT_PATH /usr/${QX_MINGW})
if(DEFINED ENV{QX_WINDOWS_ROOTS})
  string(REPLACE ":" ";" qx_roots "$ENV{QX_WINDOWS_ROOTS}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${qx_roots})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
