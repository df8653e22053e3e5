# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu and
# runs what it built under qemu-user (make test-arm):
#   cmake -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DZELVANOR_PLATFORM=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZELVANOR_ARM aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ZELVANOR_ARM}-gcc)
set(CMAKE_CXX_COMPILER ${ZELVANOR_ARM}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELVANOR_ARM})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Named explicitly: this machine may have no binfmt_misc to start ARM
# programs by themselves. The library path is the cross toolchain's own C
# library only; mixed with an arm64 multiarch one, programs hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${ZELVANOR_ARM})
