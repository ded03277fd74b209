// Attributed text that changes in place. Ranges count UTF-16 code units; a
// range past the end raises NSRangeException, a nil attributes dictionary or
// value NSInvalidArgumentException.
#pragma once

#include "Foundation/NSAttributedString.h"

class NSMutableAttributedString : public NSAttributedString {
public:
    using NSAttributedString::NSAttributedString;
    // A mutable copy of other.
    explicit NSMutableAttributedString(const NSAttributedString& other) : NSAttributedString(other) {}

    static std::shared_ptr<NSMutableAttributedString> attributedStringWithString(
        std::string_view text, const std::shared_ptr<NSDictionary>& attributes = nullptr);

    // New characters take the attributes of the first character replaced or,
    // replacing nothing, of the character before the range (after it at the start).
    void replaceCharactersInRange(NSRange range, std::string_view text);
    // The characters and their attributes come from text.
    void replaceCharactersInRange(NSRange range, const NSAttributedString& text);
    void insertAttributedString(const NSAttributedString& text, std::size_t index);
    void appendAttributedString(const NSAttributedString& text);
    void deleteCharactersInRange(NSRange range);
    void setAttributedString(const NSAttributedString& text);

    // Replaces every attribute over the range (nil: none).
    void setAttributes(const std::shared_ptr<NSDictionary>& attributes, NSRange range);
    // Adds or replaces attributes over the range, keeping the others.
    void addAttribute(std::string_view name, const id& value, NSRange range);
    void addAttributes(const NSDictionary& attributes, NSRange range);
    void removeAttribute(std::string_view name, NSRange range);

    std::string className() const override { return "NSMutableAttributedString"; }

private:
    // Splits the run holding index so that a run starts there; returns that
    // run's position (runs_.size() at the end of the text).
    std::size_t splitAt(std::size_t index);
    // Joins neighbouring runs with equal attributes and drops empty ones.
    void coalesce();
    // Applies change to a private copy of the attributes of every run in range.
    void changeAttributes(NSRange range, const std::function<void(NSMutableDictionary&)>& change, const char* method);
};

using NSMutableAttributedStringRef = std::shared_ptr<NSMutableAttributedString>;
