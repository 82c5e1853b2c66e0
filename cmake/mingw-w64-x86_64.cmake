# Cross-compiling for 64-bit Windows with Debian's mingw-w64 toolchain (the POSIX thread
# model, which the C++ library's threads and mutexes need). KEL_WIN_PREFIX names the
# folder of the Windows libraries that tools/win/build-deps.sh built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kel_mingw}-windres)
set(CMAKE_AR ${kel_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${kel_mingw}-ranlib CACHE FILEPATH "")

if(NOT KEL_WIN_PREFIX AND DEFINED ENV{KEL_WIN_PREFIX})
  set(KEL_WIN_PREFIX "$ENV{KEL_WIN_PREFIX}")
endif()
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KEL_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${kel_mingw} ${KEL_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
