# Cross-builds a native, statically linked quillonfile.exe and its tests with
# Debian's mingw-w64 (g++-mingw-w64-x86-64); the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# wine runs d88gen at build time and the tests, in a prefix of the build's
# own, never the user's ~/.wine; quiet, and without Mono or Gecko, which
# nothing here needs and whose installers would ask. -DQUILLONFILE_WINE=OFF
# builds as a machine without wine does: no test can run, and a d88gen
# built for this machine writes the demo image.
find_program(QUILLONFILE_WINE wine)
if(QUILLONFILE_WINE)
  set(QUILLONFILE_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${QUILLONFILE_WINEPREFIX}
      WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${QUILLONFILE_WINE})
endif()

# GoogleTest for this target is built from the sources Debian ships.
set(QUILLONFILE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
