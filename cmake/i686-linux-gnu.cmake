# Cross-builds quillonfile and its tests for 32-bit i386 (i686) with Debian's
# g++-i686-linux-gnu. An x86-64 kernel runs 32-bit x86 programs itself, so
# the programs are linked statically (the build host has no i386 loader) and
# run natively, d88gen at build time included: real 32-bit code, no
# emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# As Debian builds i386: a 32-bit long and size_t, but a 64-bit off_t.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(QUILLONFILE_TARGET_RUNS_ON_HOST ON)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest for this target is built from the sources Debian ships.
set(QUILLONFILE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
