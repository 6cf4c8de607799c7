# Cross-builds quillonfile and its tests for big-endian 64-bit s390x with Debian's
# g++-s390x-linux-gnu; qemu-user (Debian's qemu-user) runs them, and d88gen
# at build time, with the cross sysroot for the shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(QUILLONFILE_SYSROOT /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${QUILLONFILE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUILLONFILE_QEMU qemu-s390x)
if(QUILLONFILE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLONFILE_QEMU} -L ${QUILLONFILE_SYSROOT})
endif()

# GoogleTest for this target is built from the sources Debian ships.
set(QUILLONFILE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
