# The SDK core's JSON reader with only what it needs, for fuzz targets built
# by clang apart from the rest of the SDK core.
set(WK_SDK_CORE_JSON_SOURCES)
foreach(src DocumentArena.cpp Exceptions.cpp Log.cpp NodePool.cpp PropertyTree.cpp RegisterCoreTypes.cpp
    FilteredLogger/Config/DefaultOutputConfig.cpp
    FilteredLogger/Logger.cpp FilteredLogger/LoggerOutputInitializer.cpp
    FilteredLogger/MessageArgs.cpp FilteredLogger/Output/Outputs.cpp
    Serialization/Json/Json.cpp Serialization/Json/JsonDeserializer.cpp
    Serialization/Json/JsonParser.cpp Serialization/Json/JsonSerializer.cpp
    Serialization/Json/JsonUtility.cpp Utility/ReflectionUtility.cpp)
  list(APPEND WK_SDK_CORE_JSON_SOURCES ${CMAKE_SOURCE_DIR}/sdk/core/${src})
endforeach()
# The logger comes without its configurator here.
list(APPEND WK_SDK_CORE_JSON_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/NoLoggerConfigLoaders.cc)
