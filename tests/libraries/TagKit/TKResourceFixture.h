// Builds container resources (tkp::TKPResource) from a compact description:
// each call adds one entry to a table and answers its index, so a test reads
// like the resource it makes. raw() gives the message for defects that the
// helpers do not make.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Serving.pb.h"

// Owns one resource message whose tables only grow through the helpers, so an index once handed
// out keeps its meaning. Indexes are not checked: an entry may name one that is added later, or
// one that never exists.
class TKResourceFixture {
public:
    using Properties = std::vector<std::pair<std::string, int>>;  // key text, value index

    // Searches the table first, so the same text gives the same index and the helpers add no key
    // twice.
    int key(const std::string& text) {
        for (int i = 0; i < resource_.key_size(); ++i) {
            if (resource_.key(i) == text) return i;
        }
        resource_.add_key(text);
        return resource_.key_size() - 1;
    }

    int string(const std::string& text) {
        auto* value = addValue(tkp::TKPValue::String);
        value->set_string(text);
        return last();
    }
    int integer(int64_t number) {
        addValue(tkp::TKPValue::Integer)->set_integer(number);
        return last();
    }
    int boolean(bool flag) {
        addValue(tkp::TKPValue::Boolean)->set_boolean(flag);
        return last();
    }
    int functionId(const std::string& id) {
        addValue(tkp::TKPValue::FunctionId)->set_function_id(id);
        return last();
    }
    int list(std::initializer_list<int> items) { return list(std::vector<int>(items)); }
    int list(const std::vector<int>& items) {
        auto* serving = servingOf(addValue(tkp::TKPValue::List));
        for (int item : items) serving->add_list_item(item);
        return last();
    }
    // Keys and values go into two parallel lists, paired by position: {{0, 1}, {2, 3}} becomes the
    // keys 0, 2 and the values 1, 3.
    int map(const std::vector<std::pair<int, int>>& entries) {
        auto* serving = servingOf(addValue(tkp::TKPValue::Map));
        for (const auto& [k, v] : entries) {
            serving->add_map_key(k);
            serving->add_map_value(v);
        }
        return last();
    }
    // A reference to the macro whose name is the string form of value nameIndex.
    int macroReference(int nameIndex, std::initializer_list<tkp::TKPValue::Escaping> escapings = {}) {
        auto* value = addValue(tkp::TKPValue::MacroReference);
        value->set_contains_references(true);
        for (auto escaping : escapings) value->add_escaping(escaping);
        servingOf(value)->set_macro_name_reference(nameIndex);
        return last();
    }
    int templ(std::initializer_list<int> tokens) {
        auto* serving = servingOf(addValue(tkp::TKPValue::TemplateValue));
        for (int token : tokens) serving->add_template_token(token);
        return last();
    }

    // The answer is an index into the property table, not the value table, so it does not fit
    // where list() or map() expect an item.
    int property(const std::string& keyText, int valueIndex) {
        auto* property = resource_.add_property();
        property->set_key(key(keyText));
        property->set_value(valueIndex);
        return resource_.property_size() - 1;
    }

    // Calls: the function id and instance name become the "function" and
    // "instance_name" properties; the rest are given as key text and value index.
    int macro(const std::string& function, const std::string& name, const Properties& properties = {}) {
        fill(resource_.add_macro(), function, name, properties);
        return resource_.macro_size() - 1;
    }
    int tag(const std::string& function, const std::string& name, const Properties& properties = {}) {
        fill(resource_.add_tag(), function, name, properties);
        return resource_.tag_size() - 1;
    }
    int predicate(const std::string& function, const std::string& name, const Properties& properties = {}) {
        fill(resource_.add_predicate(), function, name, properties);
        return resource_.predicate_size() - 1;
    }

    // Predicates, tags and macros are named by the indexes that predicate(), tag() and macro()
    // answered. Each list starts empty, so a test fills in only those it needs.
    struct Rule {
        std::vector<int> positivePredicates{}, negativePredicates{}, addTags{}, removeTags{}, addMacros{},
            removeMacros{};
    };
    int rule(const Rule& r) {
        auto* rule = resource_.add_rule();
        for (int i : r.positivePredicates) rule->add_positive_predicate(i);
        for (int i : r.negativePredicates) rule->add_negative_predicate(i);
        for (int i : r.addTags) rule->add_add_tag(i);
        for (int i : r.removeTags) rule->add_remove_tag(i);
        for (int i : r.addMacros) rule->add_add_macro(i);
        for (int i : r.removeMacros) rule->add_remove_macro(i);
        return resource_.rule_size() - 1;
    }

    TKResourceFixture& version(const std::string& text) {
        resource_.set_version(text);
        return *this;
    }

    tkp::TKPResource& raw() { return resource_; }
    const tkp::TKPResource& resource() const { return resource_; }
    // Partial serialization skips protobuf's check for required fields, so a message left
    // incomplete through raw() still gives bytes.
    std::string bytes() const { return resource_.SerializePartialAsString(); }

private:
    tkp::TKPValue* addValue(tkp::TKPValue::Type type) {
        auto* value = resource_.add_value();
        value->set_type(type);
        return value;
    }
    // MutableExtension creates the extension on first use and later returns the same one, so
    // repeated calls add to one serving value.
    static tkp::TKPServingValue* servingOf(tkp::TKPValue* value) {
        return value->MutableExtension(tkp::TKPServingValue::ext);
    }
    // Names the newest value, so it must be read before another one is added.
    int last() const { return resource_.value_size() - 1; }

    // Adds two values and two properties of its own before the caller's. On an empty fixture,
    // macro("_c", "greeting", {{"value", string("hi")}}) puts "hi" at value 0, since the argument
    // is built first, then "_c" at 1 and "greeting" at 2. The call lists the properties 0, 1 and
    // 2, the last of which points back to value 0.
    void fill(tkp::TKPFunctionCall* call, const std::string& function, const std::string& name,
              const Properties& properties) {
        // The same 0 for each call made here; what tells the calls apart is the "function"
        // property below.
        call->set_function(0);
        call->add_property(property("function", functionId(function)));
        call->add_property(property("instance_name", string(name)));
        for (const auto& [keyText, valueIndex] : properties) call->add_property(property(keyText, valueIndex));
    }

    tkp::TKPResource resource_;
};
