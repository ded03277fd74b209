// Text with attributes: a string and runs of attribute dictionaries that
// cover it without gaps, each run a UTF-16 range. Neighbouring runs always
// have different attributes (equal ones are joined as soon as they meet), so
// the range a run covers is the longest range over which all attributes stay
// the same. Attribute values are any objects; the text engine reads some keys
// (font, colour, underline, paragraph style) and every other key rides along.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSMutableAttributedString;

using NSAttributedStringEnumerationOptions = unsigned long;
enum : NSAttributedStringEnumerationOptions {
    NSAttributedStringEnumerationReverse = 1UL << 1,
    // Each run as stored, without joining neighbours whose value of the one
    // enumerated attribute is the same.
    NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1UL << 20,
};

class NSAttributedString : public NSObject {
public:
    // One run: its length in UTF-16 units and its attributes (never nil, maybe empty).
    struct Run {
        std::size_t length;
        std::shared_ptr<NSDictionary> attributes;
    };

    // The text (nil reads as empty) with the same attributes throughout (nil: none).
    explicit NSAttributedString(std::shared_ptr<NSString> string = nullptr,
                                const std::shared_ptr<NSDictionary>& attributes = nullptr);
    NSAttributedString(const NSAttributedString& other);

    static std::shared_ptr<NSAttributedString> attributedStringWithString(
        std::string_view text, const std::shared_ptr<NSDictionary>& attributes = nullptr);

    // The text; never nil.
    const std::shared_ptr<NSString>& string() const { return string_; }
    std::size_t length() const;
    const std::vector<Run>& runs() const { return runs_; }

    // The attributes of the character at index and, when asked, the range of
    // its run. Raise NSRangeException for an index at or past the end.
    std::shared_ptr<NSDictionary> attributesAtIndex(std::size_t index, NSRange* effectiveRange = nullptr) const;
    // The same, the range widened to the longest range within rangeLimit over
    // which the attributes stay equal.
    std::shared_ptr<NSDictionary> attributesAtIndex(std::size_t index, NSRange* longestEffectiveRange,
                                                    NSRange rangeLimit) const;
    // The value of one attribute (nil when absent) and the range of its run.
    id attributeAtIndex(std::string_view name, std::size_t index, NSRange* effectiveRange = nullptr) const;
    // The same, the range widened to the longest range within rangeLimit over
    // which this attribute's value stays equal.
    id attributeAtIndex(std::string_view name, std::size_t index, NSRange* longestEffectiveRange,
                        NSRange rangeLimit) const;

    // The runs within range, clipped to it, in order (backwards with
    // NSAttributedStringEnumerationReverse) until the block sets stop.
    using AttributesBlock =
        std::function<void(const std::shared_ptr<NSDictionary>& attributes, NSRange range, bool& stop)>;
    void enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
                                    const AttributesBlock& block) const;
    // The ranges within range over which one attribute's value (nil when
    // absent) stays equal.
    using AttributeBlock = std::function<void(const id& value, NSRange range, bool& stop)>;
    void enumerateAttributeInRange(std::string_view name, NSRange range, NSAttributedStringEnumerationOptions options,
                                   const AttributeBlock& block) const;

    // Raises NSRangeException for a range past the end.
    std::shared_ptr<NSAttributedString> attributedSubstringFromRange(NSRange range) const;

    // Equal text and equal attributes at every index.
    bool isEqualToAttributedString(const NSAttributedString* other) const;

    std::shared_ptr<NSAttributedString> copy() const;
    std::shared_ptr<NSMutableAttributedString> mutableCopy() const;

    std::string className() const override { return "NSAttributedString"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;
    // Raises NSRangeException unless range lies within the text.
    void checkRange(NSRange range, const char* method) const;
    // The run holding index (< length) and that run's start.
    std::size_t runIndexAt(std::size_t index, std::size_t* runStart) const;

    std::shared_ptr<NSString> string_;
    std::vector<Run> runs_;
};

using NSAttributedStringRef = std::shared_ptr<NSAttributedString>;
