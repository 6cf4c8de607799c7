# cmake -DNM=nm -DPROGRAM=file -DLINKS=ON|OFF -P hash-linkage.cmake: fails
# unless PROGRAM holds libgcrypt's symbols (statically linked, or imported
# from its shared library or DLL) exactly when LINKS is ON.
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCH "[^\n]*gcry_[^\n]*" found "${symbols}")
if(LINKS AND NOT found)
  message(FATAL_ERROR "${PROGRAM} does not link libgcrypt")
elseif(NOT LINKS AND found)
  message(FATAL_ERROR "${PROGRAM} links libgcrypt: ${found}")
endif()
