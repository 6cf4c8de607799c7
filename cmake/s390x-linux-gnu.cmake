# Cross-builds quillonfile and its tests for big-endian 64-bit s390x with Debian's
# g++-s390x-linux-gnu; qemu-user (Debian's qemu-user) runs them, and d88gen
# at build time, with the cross sysroot for the shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(QUILLONFILE_SYSROOT /usr/s390x-linux-gnu)
# The checker's libgcrypt and libgpg-error for s390x, which Debian has no
# cross package of: the target's own packages, unpacked into the build
# folder by `cmake/target-libraries s390x build-s390x/deps` (.ci/run does
# it), never installed on the build host.
set(QUILLONFILE_TARGET_LIBRARIES ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Debian's libgcrypt packages for s390x, unpacked (cmake/target-libraries)")
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${QUILLONFILE_SYSROOT} ${QUILLONFILE_TARGET_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libgcrypt's own libgpg-error lies in the packages' /lib: the linker finds
# it there, and so does the loader the programs run with.
set(target_library_path ${QUILLONFILE_TARGET_LIBRARIES}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
    ${QUILLONFILE_TARGET_LIBRARIES}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
string(JOIN : target_library_path ${target_library_path})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${target_library_path}")

find_program(QUILLONFILE_QEMU qemu-s390x)
if(QUILLONFILE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLONFILE_QEMU} -L ${QUILLONFILE_SYSROOT}
      -E LD_LIBRARY_PATH=${target_library_path})
endif()

# GoogleTest for this target is built from the sources Debian ships.
set(QUILLONFILE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
