// Helpers for header fields: names compare without case.
#pragma once

#include <strings.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The length test comes first: views need not end in a null byte, and equal sizes keep strncasecmp
// inside both of them.
inline bool sameFieldName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
inline std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    // Line ends are stripped at the back but not at the front: " a\r\n" gives "a". Text of blanks
    // alone gives an empty string.
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// The values of a field joined with ", "; nullopt-like empty flag through `found`.
inline std::string joinedField(const HeaderList& headers, std::string_view name, bool* found) {
    std::string value;
    bool any = false;
    for (const auto& [key, item] : headers) {
        if (!sameFieldName(key, name)) continue;
        if (any) value += ", ";
        value += item;
        any = true;
    }
    // Tells an absent field from one with an empty value, as both return an empty string. Callers
    // that don't care may pass null.
    if (found) *found = any;
    return value;
}

// The value of a parameter ("charset", "filename") in a field value such as
// "text/html; charset=utf-8"; empty when absent. Quotes are removed.
inline std::string fieldParameter(std::string_view value, std::string_view parameter) {
    // The part before the first ';' is the main value and is never searched. For text/html;
    // charset="utf-8" the search starts at index 9, the item is charset="utf-8", and the result is
    // utf-8 without its quotes. The first matching parameter wins.
    std::size_t position = value.find(';');
    while (position != std::string_view::npos) {
        std::size_t next = value.find(';', position + 1);
        std::string item =
            trimmed(value.substr(position + 1, next == std::string_view::npos ? next : next - position - 1));
        std::size_t equals = item.find('=');
        if (equals != std::string::npos && sameFieldName(trimmed(item.substr(0, equals)), parameter)) {
            std::string result = trimmed(item.substr(equals + 1));
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
                result = result.substr(1, result.size() - 2);
            return result;
        }
        position = next;
    }
    return {};
}
