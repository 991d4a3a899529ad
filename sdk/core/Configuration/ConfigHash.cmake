# Included from sdk/core/CMakeLists.txt after wk_library(sdk_core ...): adds
# the build digest of data/Resources/Core/config.json to sdk_core. The digest
# is rewritten whenever the document changes, at the next build.
set(_wk_config_doc "${CMAKE_SOURCE_DIR}/data/Resources/Core/config.json")
set(_wk_config_hash_cpp "${CMAKE_CURRENT_BINARY_DIR}/ConfigHash.generated.cpp")
set(_wk_config_hash_script "${CMAKE_CURRENT_LIST_DIR}/GenerateConfigHash.cmake")
set(_wk_config_deps "${_wk_config_hash_script}")
if(EXISTS "${_wk_config_doc}")
  list(APPEND _wk_config_deps "${_wk_config_doc}")
else()
  # Re-run configure once the document appears.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/Resources/Core")
endif()
add_custom_command(OUTPUT "${_wk_config_hash_cpp}"
  COMMAND ${CMAKE_COMMAND} "-DDOC=${_wk_config_doc}" "-DOUT=${_wk_config_hash_cpp}"
          -P "${_wk_config_hash_script}"
  DEPENDS ${_wk_config_deps}
  COMMENT "Config digest of data/Resources/Core/config.json"
  VERBATIM)
target_sources(sdk_core PRIVATE "${_wk_config_hash_cpp}")
