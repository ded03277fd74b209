#include "TestServer/ServerProgramOptions.h"

#include <algorithm>
#include <utility>

#include "TestServer/ServerProgram.h"

ServerProgramOptions& ServerProgramOptions::value(std::string name, std::function<bool(const std::string&)> read,
                                                  bool required) {
    options_.push_back({std::move(name), std::move(read), nullptr, required});
    return *this;
}

ServerProgramOptions& ServerProgramOptions::text(std::string name, std::string& target) {
    return value(std::move(name), [&target](const std::string& text) {
        target = text;
        return true;
    });
}

ServerProgramOptions& ServerProgramOptions::port(std::string name, int& target, int highest) {
    return value(std::move(name), [&target, highest](const std::string& text) {
        const auto port = serverPortArgument(text);
        if (!port || *port > highest) return false;
        target = *port;
        return true;
    });
}

ServerProgramOptions& ServerProgramOptions::flag(std::string name, bool& target) {
    options_.push_back({std::move(name), nullptr, [&target] { target = true; }, false});
    return *this;
}

std::optional<ServerProgramOptions::Error> ServerProgramOptions::parse(int argc, const char* const* argv) const {
    std::vector<bool> given(options_.size(), false);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto option = std::find_if(options_.begin(), options_.end(),
                                         [&](const Option& candidate) { return candidate.name == argument; });
        if (option == options_.end()) return Error{Failure::UnknownOption, argument};
        given[static_cast<std::size_t>(option - options_.begin())] = true;
        if (!option->read) {
            option->set();
            continue;
        }
        if (i + 1 >= argc) return Error{Failure::MissingValue, argument};
        const std::string value = argv[++i];
        if (!option->read(value)) return Error{Failure::BadValue, argument, value};
    }
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (options_[i].required && !given[i]) return Error{Failure::MissingOption, options_[i].name};
    }
    return std::nullopt;
}
