# cmake -DEXE=... -DARGS=a;b -DEXPECT_RC=n [-DOUT_REGEX=...] [-DERR_REGEX=...] -P RunCheck.cmake
# One argument may be <empty>: it is passed as an empty string (list
# expansion would drop it).
# SPARSE_FILE names a file to make first, SPARSE_SIZE bytes long (holes only).
# FRESH_FILE names a file to remove first (with its SQLite companions).
if(DEFINED FRESH_FILE)
  file(REMOVE ${FRESH_FILE} ${FRESH_FILE}-wal ${FRESH_FILE}-shm)
endif()
if(DEFINED SPARSE_FILE)
  execute_process(COMMAND truncate -s ${SPARSE_SIZE} ${SPARSE_FILE} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make ${SPARSE_FILE}")
  endif()
endif()
list(FIND ARGS "<empty>" empty_at)
if(empty_at GREATER_EQUAL 0)
  list(SUBLIST ARGS 0 ${empty_at} before)
  math(EXPR after_at "${empty_at} + 1")
  list(SUBLIST ARGS ${after_at} -1 after)
  execute_process(COMMAND ${EXE} ${before} "" ${after}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND ${EXE} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "exit status ${rc}, expected ${EXPECT_RC}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED OUT_REGEX AND NOT out MATCHES "${OUT_REGEX}")
  message(FATAL_ERROR "stdout does not match '${OUT_REGEX}':\n${out}\nstderr: ${err}")
endif()
if(DEFINED ERR_REGEX AND NOT err MATCHES "${ERR_REGEX}")
  message(FATAL_ERROR "stderr does not match '${ERR_REGEX}':\n${err}")
endif()
