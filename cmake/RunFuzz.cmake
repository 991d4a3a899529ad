# Builds one fuzz target with clang (ASan, UBSan, libFuzzer) in its own build
# folder and runs it for WK_FUZZ_SECONDS. Prints "FUZZ SKIPPED" and succeeds
# when clang or its libFuzzer runtime is missing.
#   -DWK_SOURCE=... -DWK_FUZZ_DIR=... -DWK_FUZZ_SECONDS=n
#   -DTARGET=name -DTARGET_DIR=tests/... (its folder in the build tree)
#   -DCORPUS=dir -DDICT=file [-DMAX_LEN=bytes]
cmake_minimum_required(VERSION 3.25)

find_program(CLANGXX NAMES clang++ clang++-14)
if(NOT CLANGXX)
  message(STATUS "FUZZ SKIPPED: clang++ is not installed")
  return()
endif()
execute_process(COMMAND ${CLANGXX} --print-runtime-dir
  OUTPUT_VARIABLE runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
file(GLOB fuzzer_runtime "${runtime_dir}/libclang_rt.fuzzer-*.a")
if(NOT rc EQUAL 0 OR NOT fuzzer_runtime)
  message(STATUS "FUZZ SKIPPED: clang's libFuzzer runtime is not installed (libclang-rt-14-dev)")
  return()
endif()
if(NOT DEFINED MAX_LEN)
  set(MAX_LEN 65536)
endif()

# Few jobs: the other tests run beside this build, some of them against the clock.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 4)
  set(cores 4)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${WK_SOURCE} -B ${WK_FUZZ_DIR}
    -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DWK_SANITIZE=ON -DWK_FUZZ_BUILD=ON -DWK_BENCH=OFF
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the clang build failed")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${WK_FUZZ_DIR} --target ${TARGET} -j ${cores}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz target failed:\n${out}")
endif()

# A working corpus that grows between runs, seeded from the checked-in one.
set(corpus ${WK_FUZZ_DIR}/${TARGET}-corpus)
set(artifacts ${WK_FUZZ_DIR}/${TARGET}-artifacts)
file(MAKE_DIRECTORY ${corpus} ${artifacts})
execute_process(
  COMMAND ${WK_FUZZ_DIR}/${TARGET_DIR}/${TARGET}
    -max_total_time=${WK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=${MAX_LEN}
    -dict=${DICT} -artifact_prefix=${artifacts}/
    -print_final_stats=1 ${corpus} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failure; see ${artifacts}")
endif()
