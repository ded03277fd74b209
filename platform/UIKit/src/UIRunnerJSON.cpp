/*
 * Reads JSON text into a tree of Foundation values rooted in a dictionary. UIRunnerReadJSONObject
 * checks the first character, then lets the parser drive PlatformValues, whose event methods add
 * each value to the innermost open container. An event that returns false stops the parse, and the
 * message left in error goes back to the caller.
 */
#include "UIRunnerJSON.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// Deeper nesting is refused rather than followed.
constexpr std::size_t kMaximumDepth = 256;

// Builds the platform's values from the parser's events, one container open
// per level, so that no recursion follows the text's nesting.
class PlatformValues final : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;

    std::shared_ptr<NSDictionary> result;
    std::string error;

    bool null() override { return add(NSNull::null()); }
    bool boolean(bool value) override { return add(NSNumber::numberWithBool(value)); }
    bool number_integer(json::number_integer_t value) override {
        return add(NSNumber::numberWithLong(static_cast<long>(value)));
    }
    // Whole numbers beyond a long's range are kept as reals.
    bool number_unsigned(json::number_unsigned_t value) override {
        // The parser reports negative whole numbers through number_integer and the others here.
        // With a 64-bit long, 9223372036854775807 stays whole and 9223372036854775808 becomes a
        // double.
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<long>::max()))
            return add(NSNumber::numberWithLong(static_cast<long>(value)));
        return add(NSNumber::numberWithDouble(static_cast<double>(value)));
    }
    bool number_float(json::number_float_t value, const json::string_t&) override {
        return add(NSNumber::numberWithDouble(value));
    }
    bool string(json::string_t& value) override { return add(NSString::stringWithText(value)); }
    bool binary(json::binary_t&) override { return refuse("binary values are no JSON text"); }

    bool start_object(std::size_t) override { return open(NSMutableDictionary::dictionary()); }
    bool key(json::string_t& value) override {
        key_ = NSString::stringWithText(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(NSMutableArray::array()); }
    bool end_array() override { return close(); }

    // The parser's own message ("parse error at line 1, column 8: ..."), without its class's tag.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        const std::string message = failure.what();
        // Searching backwards from the first space finds the bracket that closes the tag, not a
        // later one in the message. In "[tag] parse error" the space is at 5, the match at 4, and
        // the text kept starts at 6.
        const auto tag = message.rfind("] ", message.find(' '));
        if (error.empty()) error = tag == std::string::npos ? message : message.substr(tag + 2);
        return false;
    }

private:
    bool refuse(const std::string& message) {
        error = message;
        return false;
    }

    bool add(const id& value) {
        if (open_.empty()) return refuse("a JSON object must start with \"{\"");
        if (auto array = as<NSMutableArray>(open_.back())) {
            array->addObject(value);
        } else {
            as<NSMutableDictionary>(open_.back())->setObjectForKey(value, key_);
        }
        return true;
    }

    bool open(const id& container) {
        // Checked before the push: the 256th container still opens, the 257th is refused.
        if (open_.size() >= kMaximumDepth) return refuse("nested deeper than 256 levels");
        if (open_.empty()) {
            result = as<NSDictionary>(container);
            if (!result) return refuse("a JSON object must start with \"{\"");
        } else if (!add(container)) {
            return false;
        }
        open_.push_back(container);
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<id> open_;
    // One key serves all levels, because open stores a nested object under it before that object's
    // own keys overwrite it.
    std::shared_ptr<NSString> key_;
};

}  // namespace

std::shared_ptr<NSDictionary> UIRunnerReadJSONObject(std::string_view text, std::string& error) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') {
        error = "a JSON object must start with \"{\"";
        return nullptr;
    }
    PlatformValues values;
    const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &values);
    // result is set as soon as the outermost brace opens, so after a failed parse it can hold a
    // half-filled dictionary; read must be tested too.
    if (read && values.result) return values.result;
    error = values.error.empty() ? "a JSON object must start with \"{\"" : values.error;
    return nullptr;
}
