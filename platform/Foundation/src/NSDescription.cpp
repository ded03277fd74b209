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

std::string element(const NSObject* object, int level) {
    if (auto* s = dynamic_cast<const NSString*>(object)) return quoted(s->text());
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
    if (auto* a = dynamic_cast<const NSArray*>(object)) {
        return "(\n" + list(a->allObjects(), level) + indent(level) + ")";
    }
    if (auto* s = dynamic_cast<const NSSet*>(object)) {
        return "{(\n" + list(s->allObjects()->allObjects(), level) + indent(level) + ")}";
    }
    if (auto* d = dynamic_cast<const NSDictionary*>(object)) {
        std::vector<std::pair<std::string, std::string>> lines;
        d->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            lines.emplace_back(element(key.get(), level + 1), element(value.get(), level + 1));
        });
        std::sort(lines.begin(), lines.end());
        std::string out = "{\n";
        for (const auto& [k, v] : lines) out += indent(level + 1) + k + " = " + v + ";\n";
        return out + indent(level) + "}";
    }
    return object->descriptionText();
}
}  // namespace NSDescription
