/*
 * Changes the environment and the file system for a test and undoes it when the helper objects go.
 * ScopedEnvironment keeps the value a variable had before its first change, TemporaryFolder makes
 * a uniquely named folder and removes it with its contents, and TemporaryHome points
 * WAYMINDER_HOME at its own home path.
 */
#include "TestSupport/Environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnvironment::set(const char* name, const char* value) {
    // Only the first change saves a value: if a variable was unset and is set to "a" and then "b",
    // the entry stays nullopt and the destructor unsets it.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    // mkdtemp overwrites the six X's in place, so after the call this string is the folder's real
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // A test may have taken its own permissions away.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

TemporaryHome::TemporaryHome() { environment_.set("WAYMINDER_HOME", home().c_str()); }

void TemporaryHomeTest::writeText(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string TemporaryHomeTest::readText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t TemporaryHomeTest::permissionsOf(const std::string& file) {
    struct stat info;
    // lstat describes a symbolic link itself, not its target. A result of 0 means either mode 0000
    // or a file that could not be examined.
    return ::lstat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
