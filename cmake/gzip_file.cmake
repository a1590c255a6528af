# Compresses IN into OUT with GZIP, without a name or time stamp inside:
#   cmake -DGZIP=... -DIN=... -DOUT=... -P gzip_file.cmake
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${IN} failed")
endif()
