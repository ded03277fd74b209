// What the demo server programs share: the command line (ServerProgramOptions)
// and the serve loop (serveProgram). The programs' own tests run them whole.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestServer/ServerProgram.h"
#include "TestServer/ServerProgramOptions.h"

namespace {

using Failure = ServerProgramOptions::Failure;
using Error = ServerProgramOptions::Error;

// A program's options, read from the arguments after the program's name.
struct Parsed {
    // The initial values stand for a program's defaults; an option that is not given must leave
    // them as they are.
    int port = 8443;
    int firstPort = 8443;
    std::string pki = "default";
    std::vector<std::string> containers;
    bool newer = false;
    std::optional<Error> error;
};

// Declares one option of each kind, bound by reference to the fields of the result, and runs the
// parser over the arguments. The options object ends with this function, so the references do not
// outlive what they point to.
Parsed parse(std::vector<std::string> arguments, bool storeIdRequired = false) {
    Parsed parsed;
    // Serves only the check of --store-id, which stores the value and then refuses it if it is
    // empty.
    std::string storeId;
    ServerProgramOptions options;
    // A port may go up to 65535 unless a third argument sets a lower top: --first-port accepts
    // 65531 and refuses 65532.
    options.port("--port", parsed.port)
        .port("--first-port", parsed.firstPort, 65531)
        .text("--pki", parsed.pki)
        .flag("--newer-version", parsed.newer)
        .value("--container",
               [&](const std::string& value) {
                   // Returning false is how a handler refuses a value; the parser then reports
                   // BadValue with the option and the value.
                   if (value.find('=') == std::string::npos) return false;
                   parsed.containers.push_back(value);
                   return true;
               })
        .value(
            "--store-id", [&](const std::string& value) { return !(storeId = value).empty(); }, storeIdRequired);
    // The parser expects the layout main() receives, with the program's name in front. This must
    // happen before the pointers are taken below, since an insertion may move the strings.
    arguments.insert(arguments.begin(), "program");
    // Holds pointers into the strings of the argument list, which must stay unchanged until the
    // parse is over. There is no closing null pointer, so the count alone marks the end.
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    parsed.error = options.parse(static_cast<int>(argv.size()), argv.data());
    return parsed;
}

TEST(ServerProgramOptions, ReadsValuesFlagsAndRepeatedOptions) {
    const auto defaults = parse({});
    EXPECT_EQ(defaults.error, std::nullopt);
    EXPECT_EQ(defaults.port, 8443);
    EXPECT_EQ(defaults.pki, "default");
    EXPECT_FALSE(defaults.newer);

    // Port 0 and port 65535 are the two ends of the accepted range. A repeated --port overwrites
    // the field, while --container keeps both values because its handler appends.
    const auto given = parse({"--newer-version", "--port", "0", "--pki", "/p", "--container", "A=a", "--container",
                              "B=b", "--port", "65535"});
    EXPECT_EQ(given.error, std::nullopt);
    EXPECT_EQ(given.port, 65535);  // the later one counts
    EXPECT_EQ(given.pki, "/p");
    EXPECT_TRUE(given.newer);
    EXPECT_EQ(given.containers, (std::vector<std::string>{"A=a", "B=b"}));

    // A value is the next argument, whatever it looks like.
    const auto optionAsValue = parse({"--pki", "--port"});
    EXPECT_EQ(optionAsValue.error, std::nullopt);
    EXPECT_EQ(optionAsValue.pki, "--port");
    EXPECT_EQ(optionAsValue.port, 8443);
}

// Arguments are judged from left to right and the first fault ends the reading: "--port x
// --verbose" gives BadValue, the reverse order gives UnknownOption. An option lacks its value only
// when it is the last argument.
TEST(ServerProgramOptions, ReportsTheFirstFault) {
    struct Case {
        std::vector<std::string> arguments;
        // The refused value is filled in only for BadValue; the other failures name just the
        // argument.
        Error error;
    } cases[] = {
        {{"--verbose", "1"}, {Failure::UnknownOption, "--verbose"}},
        {{"--verbose"}, {Failure::UnknownOption, "--verbose"}},
        {{"port", "1"}, {Failure::UnknownOption, "port"}},
        {{"--port=1"}, {Failure::UnknownOption, "--port=1"}},
        {{"--port"}, {Failure::MissingValue, "--port"}},
        {{"--pki", "/p", "--container"}, {Failure::MissingValue, "--container"}},
        {{"--port", "70000"}, {Failure::BadValue, "--port", "70000"}},
        {{"--port", "65536"}, {Failure::BadValue, "--port", "65536"}},
        {{"--port", "-1"}, {Failure::BadValue, "--port", "-1"}},
        {{"--port", "12x"}, {Failure::BadValue, "--port", "12x"}},
        {{"--port", "http"}, {Failure::BadValue, "--port", "http"}},
        {{"--port", ""}, {Failure::BadValue, "--port", ""}},
        {{"--first-port", "65532"}, {Failure::BadValue, "--first-port", "65532"}},  // above its own highest
        {{"--container", "no-equals"}, {Failure::BadValue, "--container", "no-equals"}},
        {{"--port", "x", "--verbose"}, {Failure::BadValue, "--port", "x"}},
        {{"--verbose", "--port", "x"}, {Failure::UnknownOption, "--verbose"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(parse(c.arguments).error, c.error);
    }
    // The limit itself is still accepted, the counterpart of 65532 in the table.
    EXPECT_EQ(parse({"--first-port", "65531"}).error, std::nullopt);
}

TEST(ServerProgramOptions, ARequiredOptionMustBeGiven) {
    // The given option is valid, so the only fault is the absent --store-id, which can be known
    // only once all arguments are read.
    EXPECT_EQ(parse({"--port", "1"}, true).error, (Error{Failure::MissingOption, "--store-id"}));
    EXPECT_EQ(parse({"--store-id", "5"}, true).error, std::nullopt);
    // A value the option refuses is reported as such, not as missing.
    EXPECT_EQ(parse({"--store-id", ""}, true).error, (Error{Failure::BadValue, "--store-id", ""}));
    EXPECT_EQ(parse({}, false).error, std::nullopt);
}

// A server for the loop: counts its stops.
struct FakeServer {
    // Points to a counter owned by the test, which can therefore be read after the server object
    // is gone.
    std::atomic<int>* stops;
    std::string baseURL() const { return "http://127.0.0.1:1"; }
    void stop() { ++*stops; }
};

// The serve loop runs on a thread of its own, so that only that thread blocks
// the termination signals; the test sends the signal to that thread.
TEST(ServerProgramLoop, AnnouncesServesUntilTheSignalAndStops) {
    std::atomic<int> stops{0};
    // Tells the test that the loop has started. The signal must not be sent earlier: as long as
    // the thread has not blocked SIGTERM, its default action would end the whole test process.
    std::promise<void> announced;
    std::promise<int> status;
    std::thread loop([&] {
        status.set_value(serveProgram(
            "test-program", [&] { return std::make_unique<FakeServer>(FakeServer{&stops}); },
            [&](FakeServer& server) {
                EXPECT_EQ(server.baseURL(), "http://127.0.0.1:1");
                announced.set_value();
            }));
    });
    announced.get_future().wait();
    EXPECT_EQ(stops, 0);
    // A signal sent to the process could be delivered to any thread that does not block it, such
    // as the test's own, and end the run; pthread_kill picks the loop's thread.
    pthread_kill(loop.native_handle(), SIGTERM);
    loop.join();
    EXPECT_EQ(status.get_future().get(), 0);
    EXPECT_EQ(stops, 1);
}

TEST(ServerProgramLoop, AServerThatCannotStartEndsWithStatusOneAndItsReason) {
    // The capture redirects the process's standard error, so it also catches what the other thread
    // writes; it must begin before that thread starts.
    testing::internal::CaptureStderr();
    int status = -1;
    bool announced = false;
    // The thread is joined within the same statement, which orders its writes before the checks
    // below, so a plain int and bool are enough here.
    std::thread([&] {
        status = serveProgram(
            "test-program",
            []() -> std::unique_ptr<FakeServer> { throw std::runtime_error("cannot listen on 127.0.0.1:8443"); },
            [&](FakeServer&) { announced = true; });
    }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "test-program: cannot listen on 127.0.0.1:8443\n");
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(announced);
}

}  // namespace
