// A fresh folder per test that also serves as the app's home folder
// (WAYMINDER_HOME), removed again afterwards. Tests never touch the real home.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/Foundation/TestSupport.h"

class TemporaryHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<TemporaryFolder>();
        root_ = folder_->path();
        environment_.set("WAYMINDER_HOME", (root_ + "/home").c_str());
    }

    void TearDown() override { folder_.reset(); }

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

    std::unique_ptr<TemporaryFolder> folder_;
    std::string root_;
    ScopedEnvironment environment_;
};
