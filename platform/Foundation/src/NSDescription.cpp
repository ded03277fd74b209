/*
 * Renders an object tree as indented text by mutual recursion: describe picks the brackets for a
 * container, element renders one child, and element calls describe again for whatever is not a
 * string. The level passed down is the depth of the container's own line, so children sit at level
 * + 1 and the closing bracket returns to level. No state is kept between calls.
 */
#include "NSDescription.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"

namespace NSDescription {
namespace {
std::string indent(int level) { return std::string(static_cast<std::size_t>(level) * 4, ' '); }

// An empty string is quoted so that it stays visible. Bytes from 0x80 up count as plain, which
// leaves UTF-8 letters unquoted, and the lambda takes unsigned char because std::isalnum is
// undefined for negative values. For example a/b stays as it is, while a "b" becomes "a \"b\"".
std::string quoted(const std::string& text) {
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c >= 0x80;
    });
    if (plain) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

// Strings are quoted only as children of a container; one handed straight to describe comes back
// as its descriptionText().
std::string element(const NSObject* object, int level) {
    if (object && object->valueKind() == NSValueKind::String)
        return quoted(static_cast<const NSString*>(object)->text());
    return describe(object, level);
}

std::string list(const std::vector<id>& objects, int level) {
    std::string out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        out += indent(level + 1) + element(objects[i].get(), level + 1);
        out += i + 1 < objects.size() ? ",\n" : "\n";
    }
    return out;
}
}  // namespace

std::string describe(const NSObject* object, int level) {
    if (!object) return "(null)";
    switch (object->valueKind()) {
        case NSValueKind::Array: {
            const auto& array = static_cast<const NSArray&>(*object);
            return "(\n" + list(array.allObjects(), level) + indent(level) + ")";
        }
        case NSValueKind::Set: {
            const auto& set = static_cast<const NSSet&>(*object);
            return "{(\n" + list(set.allObjects()->allObjects(), level) + indent(level) + ")}";
        }
        case NSValueKind::Dictionary: {
            std::vector<std::pair<std::string, std::string>> lines;
            static_cast<const NSDictionary&>(*object).enumerateKeysAndObjects(
                [&](const id& key, const id& value, bool&) {
                    lines.emplace_back(element(key.get(), level + 1), element(value.get(), level + 1));
                });
            // Sorting the rendered lines makes the output independent of storage order. The
            // comparison is by character, so key 10 comes before key 9.
            std::sort(lines.begin(), lines.end());
            std::string out = "{\n";
            for (const auto& [k, v] : lines) out += indent(level + 1) + k + " = " + v + ";\n";
            return out + indent(level) + "}";
        }
        case NSValueKind::String:
        case NSValueKind::Number:
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Null:
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    return object->descriptionText();
}
}  // namespace NSDescription
