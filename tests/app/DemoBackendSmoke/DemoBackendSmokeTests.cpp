// The demo backend program on a free port, as the demo starts it: its first
// line names its base URL, the app's client logs in there, and the program is
// ended by its process id.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "AppTestSupport/AppBackendTest.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSString.h"
#include "Managers/ORBUserManager.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

extern char** environ;

namespace {

// The program with its standard output on a pipe; killed and reaped when it goes.
class DemoBackendProgram {
public:
    DemoBackendProgram() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        // The program's own sanitizer options, as for every child of the tests.
        ScopedEnvironment sanitizers;
        for (const auto& [name, value] : childSanitizerOptions()) sanitizers.set(name.c_str(), value.c_str());
        std::string program = WAYMINDER_DEMO_BACKEND_PROGRAM;
        char* argv[] = {program.data(), const_cast<char*>("--port"), const_cast<char*>("0"), nullptr};
        int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        output_ = fds[0];
        if (failed != 0) throw std::runtime_error("posix_spawn " + program);
    }
    ~DemoBackendProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }
    // The first line of its standard output, "" when none came in time.
    std::string firstLine(std::chrono::seconds limit) {
        std::string line;
        auto end = std::chrono::steady_clock::now() + limit;
        char c;
        while (std::chrono::steady_clock::now() < end) {
            pollfd waiting{output_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            if (read(output_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    // Ends it by its process id; its exit status (-1 for a signal).
    int terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
};

class DemoBackendSmokeTest : public AppBackendTest {
protected:
    void SetUp() override {
        // Before anything reads them: a fresh home and the test authority as the only trusted CA.
        environment_.set("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
        environment_.set("SSL_CERT_DIR", nullptr);
        AppBackendTest::SetUp();
    }
    TemporaryHome home_;
    ScopedEnvironment environment_;
};

TEST_F(DemoBackendSmokeTest, TheProgramServesALogInThroughTheAppsClient) {
    DemoBackendProgram program;
    auto url = program.firstLine(std::chrono::seconds(30));
    ASSERT_TRUE(std::regex_match(url, std::regex("https://127\\.0\\.0\\.1:[0-9]+/"))) << url;
    // The client reads its base URL at its first use, which is this log-in.
    environment_.set("WAYMINDER_API_URL", url.c_str());

    AwaitCallBack call;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr, call.callBack());
    auto outcome = call.wait("the log-in at the demo backend program");
    ASSERT_TRUE(outcome.success) << outcome.statusCode();
    auto user = as<UserMO>(as<ORBJsonObject>(outcome.result)->result());
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->loggedInValue());
    EXPECT_EQ(program.terminate(), 0);
}

}  // namespace
