/*
 * Turns a serialized container, whose parts refer to each other by index, into linked objects:
 * function calls, rules and the resource holding them. The expansion resolves the whole value
 * table first, then tags, predicates and macros, and last the rules that point at them. A defect
 * such as a bad index, a cycle or an exceeded size limit rejects the whole resource with an
 * exception. The resulting calls can be read from several threads while a property is being
 * replaced, because readers work on a snapshot of the property map.
 */
#include "TagKit/TKExpandedResource.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "TagKit/TKExpandedFunctionCallBuilder.h"
#include "TagKit/TKExpandedResourceBuilder.h"
#include "TagKit/TKExpandedRuleBuilder.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

namespace {

// Boxes the calls into an NSArray, whose description prints each call in turn.
std::shared_ptr<NSString> callsDescription(const TKExpandedRule::Calls& calls) {
    std::vector<id> objects(calls.begin(), calls.end());
    return NSArray::arrayWithObjects(std::move(objects))->description();
}

}  // namespace

const std::string& TKExpandedFunctionCall::functionKey() { return TKFunctionCallImplementation::functionKey(); }
const std::string& TKExpandedFunctionCall::instanceNameKey() { return TKFunctionCallImplementation::instanceNameKey(); }
const std::string& TKExpandedFunctionCall::notDefaultMacroKey() {
    return TKFunctionCallImplementation::notDefaultMacroKey();
}

// Hands out the current map as a snapshot. Updates replace the map instead of changing it, so a
// caller can walk its snapshot without the lock, but it will not see later changes.
std::shared_ptr<const TKExpandedFunctionCall::Properties> TKExpandedFunctionCall::properties() const {
    std::lock_guard<std::mutex> guard(propertiesLock_);
    return properties_;
}

// A missing key and a key stored with a null value both give null.
TKPValueRef TKExpandedFunctionCall::propertyForKey(const std::string& key) const {
    const auto map = properties();
    const auto found = map->find(key);
    return found == map->end() ? nullptr : found->second;
}

// Copies the map, changes the copy and swaps it in, so that snapshots already handed out stay
// unchanged. The lock spans the whole sequence; otherwise two updates could start from the same
// map and one would be lost. Each update costs a copy of the full map.
void TKExpandedFunctionCall::updateCacheablePropertyWithValue(TKPValueRef value, const std::string& key) {
    std::lock_guard<std::mutex> guard(propertiesLock_);
    auto next = std::make_shared<Properties>(*properties_);
    (*next)[key] = std::move(value);
    properties_ = std::move(next);
}

// An estimate, since it adds string lengths of the names to serialized sizes of the values: the
// name "id" with a value of 5 bytes counts as 7. A null value adds 0.
std::size_t TKExpandedFunctionCall::approximateByteSize() const {
    std::size_t size = 0;
    const auto map = properties();
    for (const auto& [name, value] : *map) {
        size += NSString(name).length() + (value ? value->serializedSize() : 0);
    }
    return size;
}

// The copy has a property map of its own, so updating one call leaves the other unchanged; the
// values themselves are shared.
TKExpandedFunctionCallRef TKExpandedFunctionCall::copy() const {
    return std::make_shared<TKExpandedFunctionCall>(*properties(), pushAfterEvaluate_);
}

std::shared_ptr<NSString> TKExpandedFunctionCall::description() const {
    auto map = NSMutableDictionary::dictionary();
    const auto snapshot = properties();
    for (const auto& [name, value] : *snapshot) map->setObjectForKey(TKTypes::valueAsObject(value), name);
    return NSString::stringWithFormat("Properties: %@ pushAfterEvaluate: %@", map,
                                      pushAfterEvaluate_ ? pushAfterEvaluate_->description() : nullptr);
}

TKExpandedRule::TKExpandedRule(Calls positivePredicates, Calls negativePredicates, Calls addTags, Calls removeTags,
                               Calls addMacros, Calls removeMacros)
    : positivePredicates_(std::move(positivePredicates)),
      negativePredicates_(std::move(negativePredicates)),
      addTags_(std::move(addTags)),
      removeTags_(std::move(removeTags)),
      addMacros_(std::move(addMacros)),
      removeMacros_(std::move(removeMacros)) {}

std::shared_ptr<NSString> TKExpandedRule::description() const {
    return NSString::stringWithFormat(
        "Positive predicates: %@  Negative predicates: %@  Add tags: %@  Remove tags: %@  Add macros: %@  Remove "
        "macros: %@",
        callsDescription(positivePredicates_), callsDescription(negativePredicates_), callsDescription(addTags_),
        callsDescription(removeTags_), callsDescription(addMacros_), callsDescription(removeMacros_));
}

TKExpandedResource::TKExpandedResource(Rules rules, Macros macros, std::shared_ptr<NSString> version,
                                       int resourceFormatVersion)
    : rules_(std::move(rules)),
      macros_(std::move(macros)),
      version_(std::move(version)),
      resourceFormatVersion_(resourceFormatVersion) {}

// The pointer leads into this resource's own map, so it must not be used after the resource is
// released. An unknown name gives null.
const std::vector<TKExpandedFunctionCallRef>* TKExpandedResource::macrosByName(const std::string& name) const {
    const auto found = macros_.find(name);
    return found == macros_.end() ? nullptr : &found->second;
}

std::shared_ptr<NSString> TKExpandedResource::description() const {
    std::vector<id> rules(rules_.begin(), rules_.end());
    auto macros = NSMutableDictionary::dictionary();
    for (const auto& [name, calls] : macros_) macros->setObjectForKey(callsDescription(calls), name);
    return NSString::stringWithFormat("Rules: %@  Macros: %@  Version: %@ Format: %d",
                                      NSArray::arrayWithObjects(std::move(rules)), macros, version_,
                                      resourceFormatVersion_);
}

namespace {

// One expansion: the expanded-value table with each slot's depth and size.
class Expansion {
public:
    // The resource is held by reference and must outlive the expansion. The slots get their final
    // number here and are never resized, which keeps the Slot references used during the recursion
    // valid.
    explicit Expansion(const tkp::TKPResource& resource)
        : resource_(resource), slots_(static_cast<std::size_t>(resource.value_size())) {}

    std::shared_ptr<TKExpandedResource> run() {
        // Expands values that nothing refers to as well, so a defect anywhere rejects the
        // resource, and the function calls below can read their slots directly.
        for (std::size_t i = 0; i < slots_.size(); ++i) expandValue(i);
        std::vector<TKExpandedFunctionCallRef> tags, predicates, macros;
        for (const auto& tag : resource_.tag()) tags.push_back(expandFunctionCall(tag));
        for (const auto& predicate : resource_.predicate()) predicates.push_back(expandFunctionCall(predicate));
        TKExpandedResourceBuilder builder;
        // Macros go both to the builder, which files them by name, and into a list in resource
        // order, which the rules index.
        for (const auto& macro : resource_.macro()) {
            macros.push_back(expandFunctionCall(macro, true));
            builder.addMacro(macros.back());
        }
        for (const auto& rule : resource_.rule()) builder.addRule(expandRule(rule, tags, macros, predicates));
        builder.setVersion(NSString::stringWithText(resource_.version()));
        builder.setResourceFormatVersion(resource_.resource_format_version());
        return std::move(builder).build();
    }

private:
    // The state of one value. A null value means not yet expanded. The depth counts levels and
    // nodes counts the values in the tree, with the value itself in both: a list of two scalars
    // has depth 2 and 3 nodes.
    struct Slot {
        TKPValueRef value;
        std::size_t depth = 0;
        std::size_t nodes = 0;
        // On the path of values being expanded.
        bool pending = false;
    };

    // The details go to the log, while the exception carries the same general text for each
    // defect.
    [[noreturn]] static void logAndThrow(const std::shared_ptr<NSString>& message) {
        TKLog::error(message);
        NSException::raise("InvalidResourceException", "Resource is invalid");
    }

    // An index read as unsigned: a negative one is a very large one.
    static uint64_t unsignedIndex(int64_t index) { return static_cast<uint64_t>(index); }

    // One comparison covers both ends of the range: an index of -1 arrives as 18446744073709551615
    // and fails like any other that is too large. The result refers into the list, which must stay
    // alive while it is used.
    template <class List>
    static const auto& checkedFetch(const List& list, uint64_t index, const char* listName) {
        if (index >= static_cast<uint64_t>(list.size())) {
            logAndThrow(NSString::stringWithFormat("Index out of bounds detected: %lu in %@",
                                                   static_cast<unsigned long>(index),
                                                   NSString::stringWithText(listName)));
        }
        return list[static_cast<std::size_t>(index)];
    }

    std::shared_ptr<NSString> pendingDescription() const {
        // Sorts a copy, because path_ itself must keep the nesting order: expandValue() removes
        // its entry from the back.
        std::vector<uint64_t> pending = path_;
        std::sort(pending.begin(), pending.end());
        std::vector<id> numbers;
        for (uint64_t index : pending) numbers.push_back(NSNumber::numberWithUnsignedLongLong(index));
        return NSSet::setWithObjects(numbers)->description();
    }

    // Expands the value at an index, with its children, and stores the result in its slot. The
    // first check catches cycles: if value 3 lists value 5 and value 5 lists value 3, then slot 3
    // is still pending when it is reached again. It must come before the recursion, since a
    // pending slot has no value yet and would be expanded without end. It tests the range itself
    // because checkedFetch() comes later.
    const Slot& expandValue(uint64_t index) {
        if (index < slots_.size() && slots_[static_cast<std::size_t>(index)].pending) {
            logAndThrow(NSString::stringWithFormat(
                "Value cycle detected.  Current value reference: %lu.  Previous value references: %@.",
                static_cast<unsigned long>(index), pendingDescription()));
        }
        const auto& message = checkedFetch(resource_.value(), index, "value");
        Slot& slot = slots_[static_cast<std::size_t>(index)];
        // An expanded value is reused, so a value that many others refer to is expanded just once.
        if (slot.value) return slot;
        // The path of values being expanded is as long as the nesting so far:
        // stop before the recursion goes deeper than any value may be nested.
        if (path_.size() >= TKResourceUtil::kMaximumValueDepth) {
            logAndThrow(NSString::stringWithFormat("Value nested deeper than %lu levels: %lu",
                                                   static_cast<unsigned long>(TKResourceUtil::kMaximumValueDepth),
                                                   static_cast<unsigned long>(index)));
        }
        slot.pending = true;
        path_.push_back(index);
        Slot result = expandValueMessage(message);
        // The path check above is not enough. When value 1 holds value 0, value 2 holds value 1
        // and so on, the table is expanded in order, each child is already done and the path never
        // grows past one entry, yet the depth rises by one each time.
        if (result.depth > TKResourceUtil::kMaximumValueDepth) {
            logAndThrow(NSString::stringWithFormat("Value nested deeper than %lu levels: %lu",
                                                   static_cast<unsigned long>(TKResourceUtil::kMaximumValueDepth),
                                                   static_cast<unsigned long>(index)));
        }
        // A shared child counts at each use, as a walk over the tree would visit it each time.
        // Lists that each hold the previous one twice reach 1, 3, 7, 15 nodes, so a few dozen
        // entries can describe an enormous tree.
        if (result.nodes > TKResourceUtil::kMaximumValueNodes) {
            logAndThrow(NSString::stringWithFormat("Value holds more than %lu values: %lu",
                                                   static_cast<unsigned long>(TKResourceUtil::kMaximumValueNodes),
                                                   static_cast<unsigned long>(index)));
        }
        // Skipped when something throws, which does no harm because the exception abandons the
        // whole expansion.
        path_.pop_back();
        Slot& stored = slots_[static_cast<std::size_t>(index)];
        // The assignment also clears the pending mark, as the result's own mark is false. Without
        // that, the next reference to this value would be taken for a cycle.
        stored = std::move(result);
        return stored;
    }

    // Scalars convert directly and count as one level and one node. Forms that refer to other
    // values by index go to expandIndexForm(). A tag reference is logged and then rejected like an
    // unknown type.
    Slot expandValueMessage(const tkp::TKPValue& message) {
        switch (message.type()) {
            case tkp::TKPValue::String:
            case tkp::TKPValue::FunctionId:
            case tkp::TKPValue::Integer:
            case tkp::TKPValue::Boolean:
                return {TKPValue::fromMessage(message), 1, 1};
            case tkp::TKPValue::List:
            case tkp::TKPValue::Map:
            case tkp::TKPValue::MacroReference:
            case tkp::TKPValue::TemplateValue:
                return expandIndexForm(message);
            case tkp::TKPValue::TagReference:
                TKLog::warning(NSString::stringWithText("Tag type of TagReference shouldn't be present"));
                [[fallthrough]];
            default:
                logAndThrow(NSString::stringWithFormat("Invalid value: %@",
                                                       NSString::stringWithText(message.ShortDebugString())));
        }
    }

    // Expands the indexes into children, keeping the depth and (saturating) size.
    std::vector<TKPValueRef> children(const google::protobuf::RepeatedField<int32_t>& indexes, Slot& into) {
        std::vector<TKPValueRef> values;
        values.reserve(static_cast<std::size_t>(indexes.size()));
        for (int32_t index : indexes) {
            const Slot& child = expandValue(unsignedIndex(index));
            values.push_back(child.value);
            // The parent lies one level above its deepest child: children of depth 1 and 3 give it
            // depth 4.
            into.depth = std::max(into.depth, child.depth + 1);
            // Capping the sum at one above the limit keeps it from overflowing, while the result
            // still fails the size check in expandValue().
            into.nodes = std::min(into.nodes + child.nodes, TKResourceUtil::kMaximumValueNodes + 1);
        }
        return values;
    }

    Slot expandIndexForm(const tkp::TKPValue& message) {
        TKPValue::Builder builder(message.type());
        for (int escaping : message.escaping()) builder.addEscaping(static_cast<TKPValue::Escaping>(escaping));
        if (message.contains_references()) builder.setContainsReferences(true);
        // The child indexes live in this extension, so without it there is nothing to expand.
        if (!message.HasExtension(tkp::TKPServingValue::ext)) {
            logAndThrow(NSString::stringWithText("Expected a ServingValue and didn't get one"));
        }
        const auto& serving = message.GetExtension(tkp::TKPServingValue::ext);
        // Starts at depth 1 with 1 node for the container itself; children() raises both.
        Slot slot{nullptr, 1, 1};
        switch (message.type()) {
            case tkp::TKPValue::List:
                builder.addListItems(children(serving.list_item(), slot));
                break;
            case tkp::TKPValue::Map: {
                // Keys and values are paired by position, so their numbers must agree.
                if (serving.map_key_size() != serving.map_value_size()) {
                    logAndThrow(NSString::stringWithFormat("Uneven map keys (%lu) and map values (%lu)",
                                                           static_cast<unsigned long>(serving.map_key_size()),
                                                           static_cast<unsigned long>(serving.map_value_size())));
                }
                // Keys and values count towards the same slot: two pairs of scalars give 5 nodes
                // and depth 2.
                builder.addMapKeys(children(serving.map_key(), slot));
                builder.addMapValues(children(serving.map_value(), slot));
                break;
            }
            case tkp::TKPValue::MacroReference: {
                if (!serving.has_macro_name_reference()) {
                    logAndThrow(NSString::stringWithText("Missing macro name reference"));
                }
                // Only the name's text is kept, not the value it came from.
                const uint64_t nameIndex = unsignedIndex(serving.macro_name_reference());
                const Slot& name = expandValue(nameIndex);
                // Charged before the conversion to text, so that an oversized name is rejected
                // before its tree is walked. The reference itself stays at one node, which is why
                // the general size limit would not notice this cost.
                chargeName(name, nameIndex);
                builder.setMacroReference(TKTypes::valueToString(name.value));
                break;
            }
            default:  // TemplateValue
                builder.addTemplateTokens(children(serving.template_token(), slot));
                break;
        }
        slot.value = builder.build();
        return slot;
    }

    // A name is the string form of its value, made by a walk over the value's
    // whole tree at every use. Names are scalars in any real container; the
    // trees of the other names together stay within a budget of their own, so
    // that a small resource cannot have one large value walked over and over
    // (1.4 KB naming 200 macros after a list of half a million values took
    // minutes to expand).
    void chargeName(const Slot& name, uint64_t index) {
        // Scalar names are free. The others add up over the whole expansion, repeated uses
        // included: a name of 501 nodes used three times takes 1503 from the budget.
        if (name.nodes <= 1) return;
        nameNodes_ += name.nodes;
        if (nameNodes_ > TKResourceUtil::kMaximumNameNodes) {
            logAndThrow(NSString::stringWithFormat("Names hold more than %lu values: %lu",
                                                   static_cast<unsigned long>(TKResourceUtil::kMaximumNameNodes),
                                                   static_cast<unsigned long>(index)));
        }
    }

    // A macro's "instance_name" becomes its name (TKExpandedResourceBuilder::addMacro).
    TKExpandedFunctionCallRef expandFunctionCall(const tkp::TKPFunctionCall& call, bool macro = false) {
        // Resolves a call in two steps: each entry is an index into the properties, and a property
        // holds one index for its key and one for its value. The slots must already be filled,
        // because the value is read here and not expanded.
        TKExpandedFunctionCallBuilder builder;
        for (int32_t p : call.property()) {
            const auto& property = checkedFetch(resource_.property(), unsignedIndex(p), "properties");
            const auto& key = checkedFetch(resource_.key(), unsignedIndex(property.key()), "keys");
            const auto& slot = checkedFetch(slots_, unsignedIndex(property.value()), "values");
            const auto& value = slot.value;
            if (macro && key == TKExpandedFunctionCall::instanceNameKey())
                chargeName(slot, unsignedIndex(property.value()));
            // This key is kept apart from the ordinary properties, so propertyForKey() does not
            // find it.
            if (key == "push_after_evaluate") {
                builder.setPushAfterEvaluate(value);
            } else {
                builder.addPropertyWithValue(value, key);
            }
        }
        return std::move(builder).build();
    }

    // Rule indexes go through the checked fetch too: an index outside the
    // expanded lists rejects the resource like every other defect.
    static std::shared_ptr<TKExpandedRule> expandRule(const tkp::TKPRule& rule,
                                                      const std::vector<TKExpandedFunctionCallRef>& tags,
                                                      const std::vector<TKExpandedFunctionCallRef>& macros,
                                                      const std::vector<TKExpandedFunctionCallRef>& predicates) {
        // Indexes are positions in the resource's own lists, so the expanded lists must keep that
        // order and leave no entry out. The rule shares the expanded calls with the lists and does
        // not copy them.
        TKExpandedRuleBuilder builder;
        for (int32_t i : rule.positive_predicate()) {
            builder.addPositivePredicate(checkedFetch(predicates, unsignedIndex(i), "predicates"));
        }
        for (int32_t i : rule.negative_predicate()) {
            builder.addNegativePredicate(checkedFetch(predicates, unsignedIndex(i), "predicates"));
        }
        for (int32_t i : rule.add_tag()) builder.addAddTag(checkedFetch(tags, unsignedIndex(i), "tags"));
        for (int32_t i : rule.remove_tag()) builder.addRemoveTag(checkedFetch(tags, unsignedIndex(i), "tags"));
        for (int32_t i : rule.add_macro()) builder.addAddMacro(checkedFetch(macros, unsignedIndex(i), "macros"));
        for (int32_t i : rule.remove_macro()) {
            builder.addRemoveMacro(checkedFetch(macros, unsignedIndex(i), "macros"));
        }
        return std::move(builder).build();
    }

    const tkp::TKPResource& resource_;
    std::vector<Slot> slots_;
    // The indexes of the values being expanded, outermost first.
    std::vector<uint64_t> path_;
    // Runs over the whole expansion and is never reset, so many medium-sized names exhaust the
    // budget as surely as one large one.
    std::size_t nameNodes_ = 0;
};

}  // namespace

// Either returns a fully linked resource or throws; a partly expanded one is never returned. Each
// call uses an expansion of its own, so no state carries over between resources.
std::shared_ptr<TKExpandedResource> TKResourceUtil::expandResource(const tkp::TKPResource& resource) {
    return Expansion(resource).run();
}
