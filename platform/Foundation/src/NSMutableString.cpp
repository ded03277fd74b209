/*
 * Editing operations that change the inherited string's text in place. Each change to text_ is
 * followed by textChanged(), and a new mutator has to do the same. Insertion and deletion are
 * forms of replacement, but check their range first so that an error carries the name of the
 * method called.
 */
#include "Foundation/NSMutableString.h"

std::shared_ptr<NSMutableString> NSMutableString::string() { return std::make_shared<NSMutableString>(); }

std::shared_ptr<NSMutableString> NSMutableString::stringWithString(std::string_view utf8) {
    return std::make_shared<NSMutableString>(std::string(utf8));
}

void NSMutableString::appendString(std::string_view text) {
    text_.append(text);
    textChanged();
}

void NSMutableString::setString(std::string_view text) {
    text_.assign(text);
    textChanged();
}

void NSMutableString::insertString(std::string_view text, std::size_t index) {
    checkRange(NSMakeRange(index, 0), "insertString:atIndex:");
    replaceCharactersInRange(NSMakeRange(index, 0), text);
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
    checkRange(range, "deleteCharactersInRange:");
    replaceCharactersInRange(range, {});
}

void NSMutableString::replaceCharactersInRange(NSRange range, std::string_view text) {
    // The new text is built in full before text_ is assigned, so text is no longer needed when the
    // old contents go.
    text_ = stringByReplacingCharactersInRange(range, text)->text();
    textChanged();
}

std::size_t NSMutableString::replaceOccurrencesOfString(std::string_view target, std::string_view replacement,
                                                        NSStringCompareOptions options, NSRange searchRange) {
    std::size_t count = 0;
    std::string replaced = replacingOccurrences(target, replacement, options, searchRange, &count);
    // Without a match the text stays as it is and textChanged is not called.
    if (count) {
        text_ = std::move(replaced);
        textChanged();
    }
    return count;
}
