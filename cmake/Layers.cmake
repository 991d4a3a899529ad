# One static library per source folder. Each library publishes only its own
# folder through a private include root, so including a header from a layer
# that is not linked fails at compile time.
set(WK_INC_ROOT "${CMAKE_BINARY_DIR}/inc")

# DEPS are what the library's headers include (its users get them too);
# PRIVATE_DEPS only its sources use.
function(wk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;PACKAGES" ${ARGN})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(srcs)
    add_library(${name} STATIC ${srcs} ${hdrs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  set(root "${WK_INC_ROOT}/${name}")
  get_filename_component(parent "${root}/${rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${rel}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${rel}" SYMBOLIC)
  endif()
  target_include_directories(${name} ${scope} "${root}")
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    set_property(TARGET ${name} PROPERTY WK_PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  endif()
  if(ARG_PACKAGES)
    target_link_libraries(${name} ${scope} ${ARG_PACKAGES})
  endif()
endfunction()

# A test executable per tests/<folder>, discovered by CTest.
function(wk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  # A library's tests may use what the library itself uses.
  set(inner)
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep})
      get_property(p TARGET ${dep} PROPERTY WK_PRIVATE_DEPS)
      list(APPEND inner ${p})
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${inner} GTest::gtest GTest::gmock
    GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE WK_DATA_DIR="${WK_DATA_DIR}"
    WK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "WK_DATA_DIR=${WK_DATA_DIR}")
  # The whole program twice in one process: no test may lean on what an
  # earlier run left behind. Alone, since it shares the tests' temporary files.
  if(NOT name IN_LIST WK_NO_REPEAT)
    add_test(NAME ${name}.repeat COMMAND ${name} --gtest_repeat=2 --gtest_brief=1)
    set_tests_properties(${name}.repeat PROPERTIES ENVIRONMENT "WK_DATA_DIR=${WK_DATA_DIR}"
      RUN_SERIAL TRUE)
  endif()
endfunction()

# The test of a fuzz target: a clang build of this tree (one for all fuzz
# targets, so they take turns) builds it and runs it for `seconds`.
function(wk_fuzz_test target seconds corpus dict)
  file(RELATIVE_PATH dir "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
  add_test(NAME ${target}
    COMMAND ${CMAKE_COMMAND}
      -DWK_SOURCE=${CMAKE_SOURCE_DIR} -DWK_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz-clang
      -DWK_FUZZ_SECONDS=${seconds} -DTARGET=${target} -DTARGET_DIR=${dir}
      -DCORPUS=${corpus} -DDICT=${dict}
      -P ${CMAKE_SOURCE_DIR}/cmake/RunFuzz.cmake)
  set_tests_properties(${target} PROPERTIES
    SKIP_REGULAR_EXPRESSION "FUZZ SKIPPED" TIMEOUT 1200 RESOURCE_LOCK fuzz-clang LABELS fuzz)
endfunction()
