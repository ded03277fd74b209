// The demo servers of the app's benchmarks, in a process of their own started
// once: wayminder-demo-servers on free ports, whose NAME=VALUE lines up to
// READY are the app's environment. Its standard input is a pipe held here; the
// servers end when it closes, so they never outlive the benchmark.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace app_start {

class DemoServersProcess {
public:
    // Starts the program with the store identifier and waits for READY; started() says whether it came.
    DemoServersProcess(const std::string& program, const std::string& storeId, const std::string& logFolder) {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> arguments = {program, "--store-id", storeId,  "--first-port",
                                              "0",     "--log-dir",  logFolder};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        if (!spawned) {
            pid_ = -1;
            close(output[0]);
            return;
        }
        FILE* lines = fdopen(output[0], "r");
        char* line = nullptr;
        std::size_t capacity = 0;
        ssize_t length;
        while ((length = getline(&line, &capacity, lines)) > 0) {
            std::string text(line, static_cast<std::size_t>(length));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text == "READY") {
                ready_ = true;
                break;
            }
            if (text.find('=') != std::string::npos) environment_.push_back(text);
        }
        std::free(line);
        fclose(lines);
    }
    ~DemoServersProcess() { stop(); }
    // Ends the servers and waits for them; nothing when they have ended.
    void stop() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    DemoServersProcess(const DemoServersProcess&) = delete;
    DemoServersProcess& operator=(const DemoServersProcess&) = delete;

    bool started() const { return ready_; }
    // The app's variables, NAME=VALUE.
    const std::vector<std::string>& environment() const { return environment_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
    std::vector<std::string> environment_;
};

}  // namespace app_start
