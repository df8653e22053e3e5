# Cross-compiles the Windows program with Debian's mingw-w64 (POSIX threads
# flavour): cmake -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELVANOR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELVANOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELVANOR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELVANOR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVANOR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained exe: the C and C++ runtimes and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
