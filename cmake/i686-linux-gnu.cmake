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

# The checker's libgcrypt and libgpg-error for i386, which Debian has no
# cross package of: the target's own packages, unpacked into the build
# folder by `cmake/target-libraries i386 build-i686/deps` (.ci/run does
# it), never installed on the build host; their static libraries, as
# everything here is linked.
set(QUILLONFILE_TARGET_LIBRARIES ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Debian's libgcrypt packages for i386, unpacked (cmake/target-libraries)")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(QUILLONFILE_STATIC_LIBRARIES ON)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu ${QUILLONFILE_TARGET_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest for this target is built from the sources Debian ships.
set(QUILLONFILE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
