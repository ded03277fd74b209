# A pass archive of about 1 MB (pass.json, manifest.json, images) read into a
# PKPass against the same entries read with libzip directly.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/PassArchiveBench.cpp DEPS PassKit CommonCrypto PkgConfig::LibZip
                nlohmann_json::nlohmann_json)
