// A locale whose decimal separator is a comma (de_DE.UTF-8), compiled for this
// process: a bare system carries no compiled locales, so localedef builds it
// from the sources of the "locales" package into a temporary folder that
// LOCPATH names while this lives (child programs inherit it).
#pragma once

#include <string>

#include "TestSupport/Environment.h"

class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";
    CommaLocale();
    // Empty when the locale was made.
    const std::string& failure() const { return failure_; }
    // The folder that LOCPATH names.
    const std::string& folder() const { return folder_.path(); }

private:
    TemporaryFolder folder_{"wayminder-locale"};
    ScopedEnvironment locpath_{"LOCPATH", folder_.path().c_str()};
    std::string failure_;
};
