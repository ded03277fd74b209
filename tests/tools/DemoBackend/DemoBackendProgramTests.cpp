// The program wayminder-demo-backend: its options, the base URL on its first
// line, and its end on SIGTERM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DemoClient.h"
#include "DemoPhotographs.h"
#include "TestSupport/ChildProcess.h"

// Starts the demo backend as a process of its own and judges it from outside, by its output, its
// TLS answers and its exit status. RunningBackend spawns it with a pipe on standard output,
// nextLine reads the addresses it prints, and terminate ends it and gives its status. The lines
// have to be read in order: the first holds the API's address, the second the portal's, and the
// tests learn the ports from them. Runs with bad options end by themselves and go through runChild
// instead.
extern char** environ;

namespace {

using nlohmann::json;

// The program running with its standard output on a pipe; killed by its
// process id when the test is done with it.
class RunningBackend {
public:
    explicit RunningBackend(std::vector<std::string> arguments) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries these out in the order added: its standard output becomes the write
        // end, then its copy of the read end is closed.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        // The program's name goes in before the loop takes pointers, since an insertion can move
        // the strings and leave earlier pointers dangling.
        arguments.insert(arguments.begin(), DEMO_BACKEND_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid_, DEMO_BACKEND_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end still open, read would never see the end of the output after
        // the child exits.
        close(pipeEnds[1]);
        output_ = pipeEnds[0];
        if (failed) throw std::runtime_error("cannot start " DEMO_BACKEND_PROGRAM);
    }
    ~RunningBackend() {
        // Once waitpid has collected the child, its process id may belong to another process, so
        // it must not be signalled again.
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }

    // The next line of its output; "" when none came within ten seconds.
    std::string nextLine() {
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{output_, POLLIN, 0};
            // The ten seconds start anew for each byte. When the program has exited, poll reports
            // the hang-up and read gives 0, so the result is "" without a wait and a half-read
            // line is dropped. Reading single bytes leaves the following line in the pipe for the
            // next call.
            if (poll(&ready, 1, 10000) <= 0 || read(output_, &c, 1) != 1) return {};
            line += c;
        }
        line.pop_back();
        return line;
    }

    // Sends SIGTERM and gives the exit status (-1 for an end by a signal,
    // -2 when it did not end within 30 seconds and was killed).
    int terminate() {
        kill(pid_, SIGTERM);
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs; 300 rounds of 100 ms make the
        // 30 seconds.
        for (int tenths = 0; tenths < 300; ++tenths) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 100);
        }
        // reaped_ is still false here, so it is the destructor that sends SIGKILL and collects the
        // child.
        return -2;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
};

TEST(DemoBackendProgram, PrintsItsBaseURLAndServesUntilSIGTERM) {
    // Port 0 lets the system pick a free port, so the test does not collide with a server already
    // running.
    RunningBackend program({"--port", "0", "--now", "2026-05-01T12:00:00Z", "--client-certificates", "new-only",
                            "--fixtures", DEMO_FIXTURES_DIR});
    std::string url = program.nextLine();
    SCOPED_TRACE(url);
    ASSERT_THAT(url, testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/"));
    int port = std::stoi(url.substr(std::string("https://127.0.0.1:").size()));

    httplib::Headers headers{{"Authorization", kDemoCredential}, {"X-UDID", "phone-1"}};
    httplib::SSLClient client("127.0.0.1", port, TestPKI::path("Certificates-Prod-New.pem"),
                              TestPKI::path("Certificates-Prod-New-key.pem"));
    client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    json report = demoEnvelopeOf(client.Post("/V1/Notification/MessageReport", headers, "{}", "application/json"));
    ASSERT_EQ(demoCodeOf(report), 0);
    EXPECT_EQ(report["Notifications"][0]["MessageDate"], "2026-04-30T120000");  // --now less a day
    // A destination photograph is the same in every process.
    const auto photograph = client.Get("/images/destinations/OSL.jpg");
    ASSERT_TRUE(photograph);
    EXPECT_EQ(photograph->status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary bodies.
    EXPECT_TRUE(photograph->body == demoDestinationJPEG("OSL")) << "the bytes this process draws";

    // The web portal's address on the second line: its pages need no client certificate.
    const std::string portal = program.nextLine();
    ASSERT_THAT(portal, testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/"));
    EXPECT_NE(portal, url);
    httplib::SSLClient browser("127.0.0.1", std::stoi(portal.substr(std::string("https://127.0.0.1:").size())));
    browser.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    browser.enable_server_certificate_verification(true);
    browser.set_read_timeout(10, 0);
    const auto page = browser.Get("/help/baggage");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);

    httplib::SSLClient deprecated("127.0.0.1", port, TestPKI::path("Certificates-Prod-Deprecated.pem"),
                                  TestPKI::path("Certificates-Prod-Deprecated-key.pem"));
    deprecated.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    deprecated.set_connection_timeout(10, 0);
    deprecated.set_read_timeout(10, 0);
    // The refusal comes in the handshake, so there is no HTTP response at all and the Result is
    // false.
    EXPECT_FALSE(deprecated.Get("/V1/Config/Echo/x", headers));

    // A program that did not handle SIGTERM would end by the signal and give -1.
    EXPECT_EQ(program.terminate(), 0);
}

TEST(DemoBackendProgram, RefusesBadOptionsAndFixtures) {
    // Status 2 goes with the usage text for options that cannot be read, status 1 with the path of
    // the fixture that cannot be loaded. 70000 is above the highest port, 65535.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* output;
    } cases[] = {
        {{"--port"}, 2, "usage:"},
        {{"--port", "70000"}, 2, "usage:"},
        {{"--port", "12x"}, 2, "usage:"},
        {{"--portal-port", "70000"}, 2, "usage:"},
        {{"--now", "2026-05-01"}, 2, "usage:"},
        {{"--client-certificates", "old"}, 2, "usage:"},
        {{"--verbose", "1"}, 2, "usage:"},
        {{"--port", "0", "--fixtures", "/nonexistent"}, 1, "/nonexistent/destinations.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto result =
            runChild(DEMO_BACKEND_PROGRAM, {.arguments = c.arguments, .environment = {}}, std::chrono::seconds(30));
        EXPECT_TRUE(result.exitedWith(c.status)) << result.describe();
        EXPECT_THAT(result.output, testing::HasSubstr(c.output));
    }
}

}  // namespace
