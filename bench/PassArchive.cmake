# A pass archive of about 1 MB (pass.json, manifest.json, images) read into a
# PKPass against the same entries read with libzip directly.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/PassArchiveBench.cpp DEPS PassKit UIKit CommonCrypto PkgConfig::LibZip
                nlohmann_json::nlohmann_json)
# The archive is made with the tests' writer.
target_include_directories(PassArchiveBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/PassKit)
