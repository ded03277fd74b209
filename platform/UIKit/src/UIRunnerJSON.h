// The JSON text of the headless runner's "push" step, read with the
// platform's JSON parser (nlohmann-json) into the platform's values: objects
// become dictionaries, arrays arrays, strings strings, numbers and booleans
// numbers (whole numbers beyond a long's range reals), null the null object.
#pragma once

#include <string>
#include <string_view>

#include "Foundation/NSForward.h"

// The dictionary the text's top-level object describes; nil and a message in
// error (the parser's, with the line and column where reading stopped) for
// text that is not one JSON object, or nests deeper than 256 levels.
std::shared_ptr<NSDictionary> UIRunnerReadJSONObject(std::string_view text, std::string& error);
