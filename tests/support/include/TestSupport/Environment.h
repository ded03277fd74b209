// Environment variables set for one scope, temporary folders, and a temporary
// home folder for the app (WAYMINDER_HOME), so that tests never touch the real
// environment or the real home.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// Sets environment variables (nullptr unsets) and puts the old values back when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const char* name, const char* value) { set(name, value); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();
    void set(const char* name, const char* value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A new, empty folder below the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "wayminder-test");
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A temporary folder whose "home" subfolder is the app's home folder (WAYMINDER_HOME)
// while this lives; the home folder itself is not made, so a test sees it come into being.
class TemporaryHome {
public:
    TemporaryHome();
    // The temporary folder (not inside the home folder).
    const std::string& root() const { return folder_.path(); }
    std::string home() const { return folder_.path() + "/home"; }
    // A path inside the temporary folder.
    std::string path(const std::string& relative) const { return folder_.path() + "/" + relative; }

private:
    TemporaryFolder folder_;
    ScopedEnvironment environment_;
};

// A fixture with a fresh TemporaryHome per test, and small file helpers.
class TemporaryHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        temporary_ = std::make_unique<TemporaryHome>();
        root_ = temporary_->root();
    }
    void TearDown() override { temporary_.reset(); }

    // A path inside the test's folder (not inside the home folder).
    std::string path(const std::string& relative) const { return temporary_->path(relative); }
    std::string home() const { return temporary_->home(); }

    static void writeText(const std::string& file, const std::string& text);
    static std::string readText(const std::string& file);
    // The permission bits of a file (not following a symbolic link), 0 when it does not exist.
    static mode_t permissionsOf(const std::string& file);

    std::unique_ptr<TemporaryHome> temporary_;
    std::string root_;
};
