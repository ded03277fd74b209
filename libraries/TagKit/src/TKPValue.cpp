/*
 * Holds a tree of typed values that mirrors the tkp protobuf message, with a hash and an encoded
 * size worked out once per node. A Builder fills a node, and build() computes the derived figures
 * and hands the node over. Children are built before their parents, so a parent combines their
 * stored figures without walking the subtree again. Equality relies on those figures to reject
 * most differences early, and fromMessage() and toMessage() convert to and from protobuf
 * recursively. A node must not change after build(), or its hash and size would no longer fit its
 * content.
 */
#include "TagKit/TKPValue.h"

#include <functional>
#include <iterator>

#include <google/protobuf/io/coded_stream.h>

#include "Foundation/NSException.h"

namespace {

using google::protobuf::io::CodedOutputStream;

// Counts one tag byte, the length prefix and the payload. A payload of 200 bytes needs a two-byte
// prefix and so takes 1 + 2 + 200 = 203 bytes.
std::size_t lengthDelimited(std::size_t length) { return 1 + CodedOutputStream::VarintSize64(length) + length; }

// An unset text takes no space, while a text that is set but empty still takes two bytes, for tag
// and length.
std::size_t textSize(const std::shared_ptr<NSString>& text) { return text ? lengthDelimited(text->text().size()) : 0; }

std::size_t childrenSize(const std::vector<TKPValueRef>& children) {
    std::size_t size = 0;
    // Uses each child's stored size, so the cost depends on the number of direct children and not
    // on the depth of the tree.
    for (const auto& child : children) size += lengthDelimited(child->serializedSize());
    return size;
}

// std::hash is only promised to be stable within one run of a program, so these hashes must not be
// saved or sent elsewhere.
uint64_t textHash(const std::shared_ptr<NSString>& text) {
    return text ? static_cast<uint64_t>(std::hash<std::string>{}(text->text())) : 0;
}

// Unsigned arithmetic wraps on overflow, which is well defined. Multiplying by 31 makes the order
// of the parts count.
uint64_t step(uint64_t h, uint64_t part) { return 31 * h + part; }

bool sameTexts(const std::shared_ptr<NSString>& a, const std::shared_ptr<NSString>& b) {
    // Two unset texts are equal, but an unset text differs from an empty one.
    if (!a || !b) return a == b;
    return a == b || a->text() == b->text();
}

bool sameChildren(const std::vector<TKPValueRef>& a, const std::vector<TKPValueRef>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Shared children are settled by the pointer comparison alone. The dereference depends on
        // the lists holding no null entries, which require() enforces when children are added.
        if (a[i] != b[i] && !a[i]->isEqualToValue(*b[i])) return false;
    }
    return true;
}

void require(const TKPValueRef& child) {
    if (!child) NSException::raise(NSInvalidArgumentException, "A value cannot hold nil");
}

void append(std::vector<TKPValueRef>& into, std::vector<TKPValueRef> children) {
    // All children are checked before the target list is touched, so a null among them is reported
    // before anything is appended.
    for (const auto& child : children) require(child);
    if (into.empty()) {
        // An empty target takes over the whole vector instead of moving the elements one by one.
        into = std::move(children);
    } else {
        into.insert(into.end(), std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
    }
}

}  // namespace

const std::shared_ptr<NSString>& TKPValue::textOrEmpty(const std::shared_ptr<NSString>& text) {
    // One shared empty string lives for the rest of the program, so a reference to it can be
    // returned.
    static const auto empty = std::make_shared<NSString>();
    return text ? text : empty;
}

const std::vector<TKPValueRef>& TKPValue::noValues() {
    static const std::vector<TKPValueRef> none;
    return none;
}

const std::vector<TKPValue::Escaping>& TKPValue::noEscapings() {
    static const std::vector<Escaping> none;
    return none;
}

TKPValue::Lists& TKPValue::lists() {
    // The list storage is allocated only when something is first added, which keeps plain scalar
    // values small.
    if (!lists_) lists_ = std::make_unique<Lists>();
    return *lists_;
}

// Only the content that belongs to the type enters the hash, followed by the reference flag. An
// Integer of 5 without references gives 31 * 1 + 5 = 36, then 31 * 36 + 0 = 1116. The type itself
// is not mixed in, so Integer 1 and Boolean true share the hash 992; isEqualToValue() tells them
// apart by comparing types.
void TKPValue::computeDerived() {
    uint64_t h = 1;
    switch (type()) {
        case tkp::TKPValue::String:
            h = step(h, textHash(string_));
            break;
        case tkp::TKPValue::List:
            for (const auto& item : listItems()) h = step(h, item->valueHash());
            break;
        case tkp::TKPValue::Map:
            // All keys are hashed before all values, so maps holding the same entries in another
            // order usually hash differently and do not compare equal.
            for (const auto& key : mapKeys()) h = step(h, key->valueHash());
            for (const auto& value : mapValues()) h = step(h, value->valueHash());
            break;
        case tkp::TKPValue::MacroReference:
            h = step(h, textHash(macroReference_));
            break;
        case tkp::TKPValue::FunctionId:
            h = step(h, textHash(functionId_));
            break;
        case tkp::TKPValue::Integer:
            // The signed integer enters as its bits.
            h = step(h, static_cast<uint64_t>(integer()));
            break;
        case tkp::TKPValue::TemplateValue:
            for (const auto& token : templateTokens()) h = step(h, token->valueHash());
            break;
        case tkp::TKPValue::Boolean:
            h = step(h, boolean() ? 1 : 0);
            break;
        // Other types add nothing of their own and keep the starting value of 1.
        default:
            break;
    }
    valueHash_ = step(h, containsReferences() ? 1 : 0);

    // Every field number here is below 16: one tag byte each.
    std::size_t size = 0;
    if (type_) size += 1 + CodedOutputStream::VarintSize32SignExtended(static_cast<int32_t>(*type_));
    // Unlike the hash, the size counts every field that is set, whether or not it fits the type.
    size += textSize(string_) + textSize(macroReference_) + textSize(functionId_) + textSize(tagReference_);
    size += childrenSize(listItems()) + childrenSize(mapKeys()) + childrenSize(mapValues()) +
            childrenSize(templateTokens());
    // A negative integer takes ten bytes.
    if (integer_) size += 1 + CodedOutputStream::VarintSize64(static_cast<uint64_t>(*integer_));
    // A boolean field takes one tag byte and one value byte, whether it is true or false.
    if (containsReferences_) size += 2;
    if (boolean_) size += 2;
    // Repeated enumerations are unpacked: a tag per entry.
    for (auto escaping : escapings()) {
        size += 1 + CodedOutputStream::VarintSize32SignExtended(static_cast<int32_t>(escaping));
    }
    serializedSize_ = size;
}

bool TKPValue::isEqualToValue(const TKPValue& other) const {
    if (this == &other) return true;
    // The stored figures and scalars are compared first, so the recursive list comparisons run
    // only for values that already look alike. Optional fields count as different when one is
    // unset and the other is set, even to false or 0.
    return valueHash_ == other.valueHash_ && serializedSize_ == other.serializedSize_ && type_ == other.type_ &&
           integer_ == other.integer_ && containsReferences_ == other.containsReferences_ &&
           boolean_ == other.boolean_ && escapings() == other.escapings() && sameTexts(string_, other.string_) &&
           sameTexts(macroReference_, other.macroReference_) && sameTexts(functionId_, other.functionId_) &&
           sameTexts(tagReference_, other.tagReference_) && sameChildren(listItems(), other.listItems()) &&
           sameChildren(mapKeys(), other.mapKeys()) && sameChildren(mapValues(), other.mapValues()) &&
           sameChildren(templateTokens(), other.templateTokens());
}

bool TKPValue::equals(const NSObject& other) const {
    // An object of another class gives a null pointer here and therefore compares unequal.
    const auto* value = dynamic_cast<const TKPValue*>(&other);
    return value && isEqualToValue(*value);
}

// Only fields that are set are written, so presence survives the conversion. Children are copied
// recursively, which makes this costly for large trees.
tkp::TKPValue TKPValue::toMessage() const {
    tkp::TKPValue message;
    if (type_) message.set_type(*type_);
    if (string_) message.set_string(string_->text());
    for (const auto& item : listItems()) *message.add_list_item() = item->toMessage();
    for (const auto& key : mapKeys()) *message.add_map_key() = key->toMessage();
    for (const auto& value : mapValues()) *message.add_map_value() = value->toMessage();
    if (macroReference_) message.set_macro_reference(macroReference_->text());
    if (functionId_) message.set_function_id(functionId_->text());
    if (integer_) message.set_integer(*integer_);
    if (containsReferences_) message.set_contains_references(*containsReferences_);
    for (auto escaping : escapings()) message.add_escaping(escaping);
    for (const auto& token : templateTokens()) *message.add_template_token() = token->toMessage();
    if (boolean_) message.set_boolean(*boolean_);
    if (tagReference_) message.set_tag_reference(tagReference_->text());
    return message;
}

// Children are converted first and come back fully built, as the parent's hash and size require.
// Fields that the message leaves out stay unset, and unknown fields in it are not carried over.
TKPValueRef TKPValue::fromMessage(const tkp::TKPValue& message) {
    Builder builder;
    if (message.has_type()) builder.setType(message.type());
    if (message.has_string()) builder.setString(NSString::stringWithText(message.string()));
    for (const auto& item : message.list_item()) builder.addListItem(fromMessage(item));
    for (const auto& key : message.map_key()) builder.addMapKey(fromMessage(key));
    for (const auto& value : message.map_value()) builder.addMapValue(fromMessage(value));
    if (message.has_macro_reference()) builder.setMacroReference(NSString::stringWithText(message.macro_reference()));
    if (message.has_function_id()) builder.setFunctionId(NSString::stringWithText(message.function_id()));
    if (message.has_integer()) builder.setInteger(message.integer());
    if (message.has_contains_references()) builder.setContainsReferences(message.contains_references());
    for (int escaping : message.escaping()) builder.addEscaping(static_cast<Escaping>(escaping));
    for (const auto& token : message.template_token()) builder.addTemplateToken(fromMessage(token));
    if (message.has_boolean()) builder.setBoolean(message.boolean());
    if (message.has_tag_reference()) builder.setTagReference(NSString::stringWithText(message.tag_reference()));
    return builder.build();
}

std::shared_ptr<NSString> TKPValue::description() const {
    // Builds a complete message just for its text form, so this suits logging better than frequent
    // use.
    return NSString::stringWithText(toMessage().ShortDebugString());
}

TKPValue::Builder& TKPValue::Builder::setType(Type type) {
    value_->type_ = type;
    return *this;
}
// Passing null leaves the text unset, as do the other text setters, and the field is then missing
// from the encoded form.
TKPValue::Builder& TKPValue::Builder::setString(std::shared_ptr<NSString> text) {
    value_->string_ = std::move(text);
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setMacroReference(std::shared_ptr<NSString> text) {
    value_->macroReference_ = std::move(text);
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setFunctionId(std::shared_ptr<NSString> text) {
    value_->functionId_ = std::move(text);
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setTagReference(std::shared_ptr<NSString> text) {
    value_->tagReference_ = std::move(text);
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setInteger(int64_t integer) {
    value_->integer_ = integer;
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setContainsReferences(bool containsReferences) {
    value_->containsReferences_ = containsReferences;
    return *this;
}
TKPValue::Builder& TKPValue::Builder::setBoolean(bool boolean) {
    value_->boolean_ = boolean;
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addListItem(TKPValueRef item) {
    // The check comes before lists(), so a rejected null does not allocate list storage.
    require(item);
    value_->lists().listItems.push_back(std::move(item));
    return *this;
}
// Keys and values sit in two parallel lists, and an entry is the pair at the same index. Callers
// that use addMapKey() and addMapValue() directly must keep both lists in step themselves.
TKPValue::Builder& TKPValue::Builder::addMapEntry(TKPValueRef key, TKPValueRef value) {
    addMapKey(std::move(key));
    return addMapValue(std::move(value));
}
TKPValue::Builder& TKPValue::Builder::addMapKey(TKPValueRef key) {
    require(key);
    value_->lists().mapKeys.push_back(std::move(key));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addMapValue(TKPValueRef value) {
    require(value);
    value_->lists().mapValues.push_back(std::move(value));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addTemplateToken(TKPValueRef token) {
    require(token);
    value_->lists().templateTokens.push_back(std::move(token));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addEscaping(Escaping escaping) {
    value_->lists().escapings.push_back(escaping);
    return *this;
}
// Takes the vector by value, so a caller that moves its list in avoids copying the references.
TKPValue::Builder& TKPValue::Builder::addListItems(std::vector<TKPValueRef> items) {
    append(value_->lists().listItems, std::move(items));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addMapKeys(std::vector<TKPValueRef> keys) {
    append(value_->lists().mapKeys, std::move(keys));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addMapValues(std::vector<TKPValueRef> values) {
    append(value_->lists().mapValues, std::move(values));
    return *this;
}
TKPValue::Builder& TKPValue::Builder::addTemplateTokens(std::vector<TKPValueRef> tokens) {
    append(value_->lists().templateTokens, std::move(tokens));
    return *this;
}

TKPValueRef TKPValue::Builder::build() {
    // The builder gives up its node when it builds, so a second build() finds null and raises. No
    // setter may be called after that either, since the setters use the node without checking it.
    if (!value_) NSException::raise(NSInternalInconsistencyException, "A value builder builds once");
    // This has to come last, when all fields are in place, because the figures are not updated
    // afterwards.
    value_->computeDerived();
    return std::exchange(value_, nullptr);
}
