// A temporary home for the benchmarks that reach the demo apps API in process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestPKI/TestPKI.h"

namespace bench {

// WAYMINDER_HOME set to a new folder "<name>-<pid>" in the temporary folder,
// removed at exit; the test CA is the only one trusted.
inline void useTemporaryHome(const std::string& name) {
    static std::string home;
    home = (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(home);
    std::atexit([] { std::filesystem::remove_all(home); });
    setenv("WAYMINDER_HOME", home.c_str(), 1);
    setenv("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str(), 1);
    unsetenv("SSL_CERT_DIR");
}

}  // namespace bench
