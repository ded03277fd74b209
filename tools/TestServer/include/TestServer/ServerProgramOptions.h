// The command line of a demo server program: options with a value
// ("--port 8443") and flags without one ("--newer-version"), each read into
// the program's own variables. The first fault is returned as a value; the
// program prints its usage for it.
//
//     int port = DemoBackend::kDefaultPort;
//     std::string pki;
//     ServerProgramOptions options;
//     options.port("--port", port).text("--pki", pki);
//     if (options.parse(argc, argv)) return usage(argv[0]);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ServerProgramOptions {
public:
    enum class Failure {
        UnknownOption,  // an argument that names no option
        MissingValue,   // an option with a value, last on the line
        BadValue,       // a value the option's reader refused
        MissingOption,  // a required option that was not given
    };
    struct Error {
        Failure failure;
        std::string option;
        std::string value{};  // the refused value (BadValue)
        bool operator==(const Error&) const = default;
    };

    // "--name VALUE": `read` takes the next argument, whatever it is, and
    // answers false for a value it refuses. A required option must be given.
    ServerProgramOptions& value(std::string name, std::function<bool(const std::string&)> read, bool required = false);
    // "--name VALUE", kept as it is.
    ServerProgramOptions& text(std::string name, std::string& target);
    // "--name N": a port number from 0 to `highest` (serverPortArgument).
    ServerProgramOptions& port(std::string name, int& target, int highest = 65535);
    // "--name" alone sets target.
    ServerProgramOptions& flag(std::string name, bool& target);

    // Reads argv[1] to argv[argc - 1] in order, a later option overriding an
    // earlier one; nullopt when all of them were read and every required
    // option was given, else the first fault.
    [[nodiscard]] std::optional<Error> parse(int argc, const char* const* argv) const;

private:
    struct Option {
        std::string name;
        std::function<bool(const std::string&)> read;  // nullptr for a flag
        std::function<void()> set;                     // a flag's
        bool required = false;
    };
    std::vector<Option> options_;
};
