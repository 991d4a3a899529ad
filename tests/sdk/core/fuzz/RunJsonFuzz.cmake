# Builds the JSON reader's fuzz target with clang (ASan, UBSan, libFuzzer) in
# its own build folder and runs it for WK_FUZZ_SECONDS. Prints "FUZZ SKIPPED"
# and succeeds when clang or its libFuzzer runtime is missing.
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

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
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
  COMMAND ${CMAKE_COMMAND} --build ${WK_FUZZ_DIR} --target sdk_core_json_fuzz -j ${cores}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz target failed:\n${out}")
endif()

# A working corpus that grows between runs, seeded from the checked-in one.
set(corpus ${WK_FUZZ_DIR}/json-corpus)
file(MAKE_DIRECTORY ${corpus} ${WK_FUZZ_DIR}/json-artifacts)
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
execute_process(
  COMMAND ${WK_FUZZ_DIR}/tests/sdk/core/sdk_core_json_fuzz
    -max_total_time=${WK_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
    -dict=${here}/json.dict -artifact_prefix=${WK_FUZZ_DIR}/json-artifacts/
    -print_final_stats=1 ${corpus} ${here}/corpus
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failure; see ${WK_FUZZ_DIR}/json-artifacts")
endif()
