// The tag manager's runtime value: an expanded container value whose lists,
// maps and template tokens hold further values, never indexes.
//
// It is not the generated tkp::TKPValue message: the tag manager needs values
// that are shared and have identity (default objects recognised by pointer, a
// sub-value used by two lists expanded once and held by both, caches keyed by
// identity), while generated messages own their children by value and copy
// them. A TKPValue is immutable once its Builder made it and is held as
// shared_ptr<const TKPValue>, so values cross threads freely. It keeps the
// presence of every optional field, as the wire format does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "TypeSystem.pb.h"

class TKPValue;
using TKPValueRef = std::shared_ptr<const TKPValue>;

class TKPValue : public NSObject {
public:
    using Type = tkp::TKPValue_Type;
    using Escaping = tkp::TKPValue_Escaping;

    class Builder;

    // The type; String when the type is absent (a number outside the
    // enumeration reads as absent).
    Type type() const { return type_.value_or(tkp::TKPValue::String); }
    bool hasType() const { return type_.has_value(); }
    // Text fields hand out the object they were given; an absent one reads as
    // the empty string.
    const std::shared_ptr<NSString>& string() const { return textOrEmpty(string_); }
    bool hasString() const { return string_ != nullptr; }
    const std::shared_ptr<NSString>& macroReference() const { return textOrEmpty(macroReference_); }
    bool hasMacroReference() const { return macroReference_ != nullptr; }
    const std::shared_ptr<NSString>& functionId() const { return textOrEmpty(functionId_); }
    bool hasFunctionId() const { return functionId_ != nullptr; }
    const std::shared_ptr<NSString>& tagReference() const { return textOrEmpty(tagReference_); }
    bool hasTagReference() const { return tagReference_ != nullptr; }
    int64_t integer() const { return integer_.value_or(0); }
    bool hasInteger() const { return integer_.has_value(); }
    bool containsReferences() const { return containsReferences_.value_or(false); }
    bool hasContainsReferences() const { return containsReferences_.has_value(); }
    bool boolean() const { return boolean_.value_or(false); }
    bool hasBoolean() const { return boolean_.has_value(); }
    const std::vector<TKPValueRef>& listItems() const { return lists_ ? lists_->listItems : noValues(); }
    const std::vector<TKPValueRef>& mapKeys() const { return lists_ ? lists_->mapKeys : noValues(); }
    const std::vector<TKPValueRef>& mapValues() const { return lists_ ? lists_->mapValues : noValues(); }
    const std::vector<TKPValueRef>& templateTokens() const { return lists_ ? lists_->templateTokens : noValues(); }
    const std::vector<Escaping>& escapings() const { return lists_ ? lists_->escapings : noEscapings(); }

    // The value hash: unsigned 64-bit arithmetic, wrapping on overflow.
    // Computed once, when the value is built.
    uint64_t valueHash() const { return valueHash_; }
    // The number of bytes protobuf writes for the equivalent tkp::TKPValue
    // (its ByteSizeLong()). Computed once, when the value is built.
    std::size_t serializedSize() const { return serializedSize_; }

    // Field-by-field equality, presence included; shared children compare
    // equal at once.
    bool isEqualToValue(const TKPValue& other) const;
    std::size_t hash() const override { return static_cast<std::size_t>(valueHash_); }

    // The equivalent generated message, and a value from the plain nested form
    // of the wire (a supplemental's value; the serving extension is not read).
    tkp::TKPValue toMessage() const;
    static TKPValueRef fromMessage(const tkp::TKPValue& message);

    // The message's text form on one line, as log lines show it.
    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKPValue"; }

    // Made by Builder::build().
    TKPValue() = default;

protected:
    bool equals(const NSObject& other) const override;

private:
    // The repeated fields. Most values of a container are leaves (texts,
    // numbers) without any, so they are made only for a value that has one:
    // a leaf is then less than two thirds of the size.
    struct Lists {
        std::vector<TKPValueRef> listItems, mapKeys, mapValues, templateTokens;
        std::vector<Escaping> escapings;
    };

    static const std::shared_ptr<NSString>& textOrEmpty(const std::shared_ptr<NSString>& text);
    static const std::vector<TKPValueRef>& noValues();
    static const std::vector<Escaping>& noEscapings();
    // Made on first use (by the builder).
    Lists& lists();
    void computeDerived();

    // The small fields side by side, so that padding does not grow each of
    // the many values an expanded container holds.
    std::optional<Type> type_;
    std::optional<bool> containsReferences_;
    std::optional<bool> boolean_;
    std::optional<int64_t> integer_;
    std::shared_ptr<NSString> string_;
    std::shared_ptr<NSString> macroReference_;
    std::shared_ptr<NSString> functionId_;
    std::shared_ptr<NSString> tagReference_;
    std::unique_ptr<Lists> lists_;
    uint64_t valueHash_ = 0;
    std::size_t serializedSize_ = 0;

    friend class Builder;
};

// Collects the fields of one value; build() makes the immutable value. A
// builder can be used once.
class TKPValue::Builder {
public:
    Builder() : value_(std::make_shared<TKPValue>()) {}
    explicit Builder(Type type) : Builder() { setType(type); }

    Builder& setType(Type type);
    Builder& setString(std::shared_ptr<NSString> text);
    Builder& setMacroReference(std::shared_ptr<NSString> text);
    Builder& setFunctionId(std::shared_ptr<NSString> text);
    Builder& setTagReference(std::shared_ptr<NSString> text);
    Builder& setInteger(int64_t integer);
    Builder& setContainsReferences(bool containsReferences);
    Builder& setBoolean(bool boolean);
    Builder& addListItem(TKPValueRef item);
    Builder& addMapEntry(TKPValueRef key, TKPValueRef value);
    Builder& addMapKey(TKPValueRef key);
    Builder& addMapValue(TKPValueRef value);
    Builder& addTemplateToken(TKPValueRef token);
    Builder& addEscaping(Escaping escaping);
    // Append a whole list at once (taken over when none was added before).
    Builder& addListItems(std::vector<TKPValueRef> items);
    Builder& addMapKeys(std::vector<TKPValueRef> keys);
    Builder& addMapValues(std::vector<TKPValueRef> values);
    Builder& addTemplateTokens(std::vector<TKPValueRef> tokens);

    TKPValueRef build();

private:
    std::shared_ptr<TKPValue> value_;
};
