// The interface-file compiler: the JSON source of a screen checked against the
// schema (NibSchema.h) and turned into the property-list tree of a .nib, with
// every value normalised so that the loader parses no text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSForward.h"

namespace nibc {

struct CompileResult {
    id nib;                           // the root dictionary; nil when there are errors
    std::vector<std::string> errors;  // one line each, without the file name
};

// fileName is the source's name as the compiled file records it ("Login.ui.json").
CompileResult compileInterfaceFile(std::string_view json, const std::string& fileName);

}  // namespace nibc
