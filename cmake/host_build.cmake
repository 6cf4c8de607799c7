# A build of this same tree for the machine that builds, made with its own
# compiler, for a build whose own programs cannot run here at build time
# (for the web, or a cross build with no emulator): quillonfile_host_build
# makes the named targets of it in QUILLONFILE_HOST_BUILD, through the
# target host_tools. The image builder writes the same bytes on every
# host, so its d88gen there writes the demo image the target's would.
include(ExternalProject)

function(quillonfile_host_build)
  set(QUILLONFILE_HOST_BUILD ${CMAKE_BINARY_DIR}/host CACHE INTERNAL "")
  if(CMAKE_GENERATOR MATCHES "Make")
    # The parent make's jobs, shared.
    set(build_command $(MAKE) ${ARGN})
  else()
    set(build_command ${CMAKE_COMMAND} --build ${QUILLONFILE_HOST_BUILD} --target ${ARGN})
  endif()
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${QUILLONFILE_HOST_BUILD}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DQUILLONFILE_WERROR=${QUILLONFILE_WERROR}
    BUILD_COMMAND ${build_command}
    BUILD_BYPRODUCTS ${QUILLONFILE_HOST_BUILD}/d88gen
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
