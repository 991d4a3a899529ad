# cmake -DDOC=<config.json> -DOUT=<file.cpp> -P GenerateConfigHash.cmake
# Writes the document's MD5 as Quorvane::ConfigHash::HashValue; "" without a
# document. The file is only replaced when its content changes.
set(hash "")
if(EXISTS "${DOC}")
  file(MD5 "${DOC}" hash)
  string(TOLOWER "${hash}" hash)
endif()
set(text "// Generated from the configuration document at build time; do not edit.\n#include \"sdk/core/Configuration/ConfigHash.h\"\n\nconst char* const Quorvane::ConfigHash::HashValue = \"${hash}\";\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
