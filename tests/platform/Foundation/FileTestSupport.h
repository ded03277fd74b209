// A fresh folder per test that also serves as the app's home folder
// (WAYMINDER_HOME), removed again afterwards. Tests never touch the real home.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

class TemporaryHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHome_ = variable("WAYMINDER_HOME");
        std::string pattern = (std::filesystem::temp_directory_path() / "wayminder-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("WAYMINDER_HOME", (root_ + "/home").c_str(), 1);
    }

    void TearDown() override {
        restore("WAYMINDER_HOME", savedHome_);
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    // A path inside the test's folder (not inside the home folder).
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string home() const { return root_ + "/home"; }

    static void writeText(const std::string& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string readText(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static mode_t permissionsOf(const std::string& file) {
        struct stat info;
        return ::lstat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    static std::optional<std::string> variable(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::string root_;
    std::optional<std::string> savedHome_;
};
