/*
 * Converts between three forms of data: Foundation objects, plain NSNumber, NSString and TKBoolean
 * results, and TKPValue trees. The typed converters return an object directly when it already has
 * the right kind and otherwise turn it into text with objectToString and parse that text. The
 * valueTo methods first unwrap a value with valueToObject and then take the same route. Failures
 * are logged and answered with shared default objects, and callers recognise them by comparing
 * pointers, so the defaults must be handed on as they are and never copied.
 */
#include "TagKit/TKTypes.h"

#include <cmath>
#include <limits>

#include "Foundation/NSScanner.h"
#include "TagKit/TKLog.h"

namespace {

// Holds one instance of each default for the whole process. Callers test for failure with pointer
// equality, so what counts is which object comes back, not what it contains.
struct Defaults {
    std::shared_ptr<NSNumber> int64 = TKDistinctZero::distinctZero();
    std::shared_ptr<NSNumber> number64 = TKDistinctZero::distinctZero();
    std::shared_ptr<NSNumber> number = TKDistinctZero::distinctZero();
    std::shared_ptr<NSString> string = std::make_shared<NSString>();
    std::shared_ptr<NSArray> list = NSArray::array();
    std::shared_ptr<NSDictionary> map = NSDictionary::dictionary();
    // Members are initialised in the order they are declared, so string must stay above value,
    // which takes it in here.
    TKPValueRef value = TKPValue::Builder(tkp::TKPValue::String).setString(string).build();
    std::shared_ptr<TKBoolean> boolean = std::make_shared<TKBoolean>(false);
};

const Defaults& defaults() {
    // Built on the first call, and C++ guarantees that this happens once even when threads race.
    // Being a local static, it is also ready for callers that run during static initialisation.
    static const Defaults made;
    return made;
}

void logError(const std::shared_ptr<NSString>& message) { TKLog::error(message); }

bool isFloating(const NSNumber& number) { return number.isFloatingPoint(); }

std::shared_ptr<NSString> numberText(const NSNumber& number) { return number.stringValue(); }

// Puts the separator before every part but the first, so parts a and b give "[a, b]" and an empty
// list gives "[]".
std::shared_ptr<NSString> joined(const std::vector<std::shared_ptr<NSString>>& parts, const char* open,
                                 const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += ", ";
        text += parts[i]->text();
    }
    text += close;
    return NSString::stringWithText(std::move(text));
}

}  // namespace

const std::shared_ptr<NSNumber>& TKTypes::defaultInt64() { return defaults().int64; }
const std::shared_ptr<NSNumber>& TKTypes::defaultDouble() { return defaults().number64; }
const std::shared_ptr<NSNumber>& TKTypes::defaultNumber() { return defaults().number; }
const std::shared_ptr<NSString>& TKTypes::defaultString() { return defaults().string; }
const std::shared_ptr<NSArray>& TKTypes::defaultList() { return defaults().list; }
const std::shared_ptr<NSDictionary>& TKTypes::defaultMap() { return defaults().map; }
const TKPValueRef& TKTypes::defaultValue() { return defaults().value; }
const std::shared_ptr<TKBoolean>& TKTypes::defaultBoolean() { return defaults().boolean; }

id TKTypes::valueAsObject(const TKPValueRef& value) {
    // Values have no mutators: the const only marks them as shared.
    return std::const_pointer_cast<TKPValue>(value);
}

// Recurses through lists and maps, so a list holding a and a list of b and c becomes "[a, [b,
// c]]". Nothing is quoted or escaped: a single element "a, b" and two elements a and b both give
// "[a, b]", so the text can't be turned back into the object. A null object gives defaultString()
// itself, which valueToObject relies on to spot a failed template token.
std::shared_ptr<NSString> TKTypes::objectToString(const id& object) {
    if (!object) return defaultString();
    if (const auto list = as<NSArray>(object)) {
        std::vector<std::shared_ptr<NSString>> parts;
        parts.reserve(list->count());
        for (const auto& element : *list) parts.push_back(objectToString(element));
        return joined(parts, "[", "]");
    }
    if (const auto map = as<NSDictionary>(object)) {
        std::vector<std::shared_ptr<NSString>> parts;
        parts.reserve(map->count());
        map->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            parts.push_back(
                NSString::stringWithText(objectToString(key)->text() + "=" + objectToString(value)->text()));
        });
        return joined(parts, "{", "}");
    }
    if (const auto number = as<NSNumber>(object)) return numberText(*number);
    // Returns the same object rather than a copy, so defaultString() passed in is still
    // recognisable by pointer when it comes out.
    if (const auto text = as<NSString>(object)) return text;
    // TKBoolean ends up here, and its description of "true" or "false" is just what parseBoolean
    // accepts.
    return object->description();
}

// A dynamic_cast of a null pointer gives null, so a null object is simply not a number here, and
// nothing is logged.
bool TKTypes::isInt64ableNumber(const id& object) {
    const auto* number = dynamic_cast<const NSNumber*>(object.get());
    return number && !isFloating(*number);
}

bool TKTypes::isDoubleableNumber(const id& object) {
    const auto* number = dynamic_cast<const NSNumber*>(object.get());
    return number && isFloating(*number);
}

// Brings any NSNumber into the int64_t range by clamping instead of wrapping. Fractions are cut
// toward zero, so 2.9 gives 2 and -2.9 gives -2. Something that isn't a number is logged and gives
// 0.
int64_t TKTypes::getInt64(const id& object) {
    const auto* number = dynamic_cast<const NSNumber*>(object.get());
    if (!number) {
        logError(NSString::stringWithText("getInt64 did not receive NSNumber"));
        return 0;
    }
    if (isFloating(*number)) {
        const double d = number->doubleValue();
        // NaN compares false with everything, so it would slip past both range checks below and
        // reach the cast, which is undefined for it.
        if (std::isnan(d)) return 0;
        // The largest int64_t has no exact double, but 2^63 does, so the upper test is >= against
        // 2^63. The lower test is a plain < because -2^63 is itself a valid int64_t. The cast is
        // undefined for doubles outside this range.
        if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
        if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    if (number->isUnsigned()) {
        const auto u = number->unsignedLongLongValue();
        // The comparison is made in unsigned arithmetic, before any cast. For example,
        // 18446744073709551615 gives 9223372036854775807 rather than -1.
        return u > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(u);
    }
    return number->longLongValue();
}

double TKTypes::getDouble(const id& object) {
    const auto* number = dynamic_cast<const NSNumber*>(object.get());
    if (!number) {
        logError(NSString::stringWithText("getDouble did not receive NSNumber"));
        return 0.0;
    }
    return number->doubleValue();
}

// Tries an integer first so that long whole numbers keep all their digits, which a double can't
// hold beyond 2^53. For "4.5" the integer scan stops at location 1 of 3, so a second scanner
// starts again from the beginning and reads 4.5. Returns null, without logging, when neither scan
// uses up the text.
std::shared_ptr<NSNumber> TKTypes::numberWithString(const std::shared_ptr<NSString>& text) {
    if (!text || text->text().empty()) return nullptr;
    // The whole text must be read: a scan location short of the end fails
    // (isAtEnd would skip trailing white space, and "42 " must fail).
    const std::size_t length = text->length();
    NSScanner integerScanner(text->text());
    long long integer = 0;
    if (integerScanner.scanLongLong(&integer) && integerScanner.scanLocation() == length) {
        return NSNumber::numberWithLongLong(integer);
    }
    NSScanner doubleScanner(text->text());
    double d = 0;
    if (doubleScanner.scanDouble(&d) && doubleScanner.scanLocation() == length) return NSNumber::numberWithDouble(d);
    return nullptr;
}

// On failure this returns the defaultNumber() object itself, which parseInt64 and parseDouble take
// as the sign that parsing failed.
std::shared_ptr<NSNumber> TKTypes::parseNumber(const std::shared_ptr<NSString>& text) {
    if (auto number = numberWithString(text)) return number;
    logError(NSString::stringWithFormat("Failed to convert %@ to a number.", text));
    return defaultNumber();
}

std::shared_ptr<NSNumber> TKTypes::parseInt64(const std::shared_ptr<NSString>& text) {
    const auto number = parseNumber(text);
    // This compares pointers, not amounts: it swaps the general default for the int64 one, so
    // callers can in turn compare with defaultInt64().
    if (number == defaultNumber()) return defaultInt64();
    // The text may have parsed as a double, so "3.7" passes through getInt64 and gives 3.
    return NSNumber::numberWithLongLong(getInt64(number));
}

std::shared_ptr<NSNumber> TKTypes::parseDouble(const std::shared_ptr<NSString>& text) {
    const auto number = parseNumber(text);
    if (number == defaultNumber()) return defaultDouble();
    return NSNumber::numberWithDouble(number->doubleValue());
}

std::shared_ptr<TKBoolean> TKTypes::parseBoolean(const std::shared_ptr<NSString>& text) {
    if (auto boolean = TKBoolean::booleanWithString(text)) return boolean;
    logError(NSString::stringWithFormat("Failed to parse an invalid boolean: %@", text));
    return defaultBoolean();
}

// Any NSNumber is returned unchanged, whether whole or floating. Other objects go through their
// text, so an NSString "12" gives 12, while a TKBoolean becomes "true", fails to parse and gives
// defaultNumber().
std::shared_ptr<NSNumber> TKTypes::objectToNumber(const id& object) {
    if (auto number = as<NSNumber>(object)) return number;
    return parseNumber(objectToString(object));
}

// Only whole numbers take the direct route. A floating number is written out as text and parsed
// again, so 3.7 becomes "3.7" and then 3.
std::shared_ptr<NSNumber> TKTypes::objectToInt64(const id& object) {
    if (isInt64ableNumber(object)) return NSNumber::numberWithLongLong(getInt64(object));
    return parseInt64(objectToString(object));
}

std::shared_ptr<NSNumber> TKTypes::objectToDouble(const id& object) {
    if (isDoubleableNumber(object)) return NSNumber::numberWithDouble(getDouble(object));
    return parseDouble(objectToString(object));
}

// Numbers are not read as truth values: an NSNumber 1 becomes the text "1", which is logged as
// invalid and gives defaultBoolean().
std::shared_ptr<TKBoolean> TKTypes::objectToBoolean(const id& object) {
    if (auto boolean = as<TKBoolean>(object)) return boolean;
    return parseBoolean(objectToString(object));
}

// Unwraps a value tree recursively and returns null if any part of it can't be converted, so
// callers never see a partly filled list or map. Macro references and function IDs have no object
// form, and one of them deep inside a tree makes the whole result null.
id TKTypes::valueToObject(const TKPValueRef& value) {
    if (!value) return nullptr;
    switch (value->type()) {
        case tkp::TKPValue::String:
            return value->string();
        case tkp::TKPValue::List: {
            auto list = NSMutableArray::arrayWithCapacity(value->listItems().size());
            for (const auto& item : value->listItems()) {
                auto object = valueToObject(item);
                if (!object) return nullptr;
                list->addObject(object);
            }
            return list;
        }
        case tkp::TKPValue::Map: {
            const auto& keys = value->mapKeys();
            const auto& values = value->mapValues();
            // Keys and values are parallel arrays joined by index, so the lengths must match
            // before the loop reads values[i]. If a key occurs twice, the later entry replaces the
            // earlier one.
            if (keys.size() != values.size()) {
                logError(NSString::stringWithFormat("Converting an invalid value to object: %@", value->description()));
                return nullptr;
            }
            auto map = NSMutableDictionary::dictionary();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                auto key = valueToObject(keys[i]);
                auto object = valueToObject(values[i]);
                if (!key || !object) return nullptr;
                map->setObjectForKey(object, key);
            }
            return map;
        }
        case tkp::TKPValue::MacroReference:
            logError(NSString::stringWithText("Trying to convert a macro reference to object"));
            return nullptr;
        case tkp::TKPValue::FunctionId:
            logError(NSString::stringWithText("Trying to convert a function ID to object"));
            return nullptr;
        case tkp::TKPValue::Integer:
            return NSNumber::numberWithLongLong(value->integer());
        case tkp::TKPValue::TemplateValue: {
            std::string text;
            for (const auto& token : value->templateTokens()) {
                const auto part = valueToString(token);
                // A token that failed to convert comes back from valueToString as the
                // defaultString() object, so this pointer check drops the whole template instead
                // of leaving a gap in the text. Tokens "a" and 7 give "a7".
                if (part == defaultString()) return nullptr;
                text += part->text();
            }
            return NSString::stringWithText(std::move(text));
        }
        case tkp::TKPValue::Boolean:
            return TKBoolean::booleanWithBool(value->boolean());
        default:
            logError(
                NSString::stringWithFormat("Failed to convert a value of type: %d", static_cast<int>(value->type())));
            return nullptr;
    }
}

// A null from valueToObject turns into defaultString() in objectToString, so the result is not
// null even when conversion fails.
std::shared_ptr<NSString> TKTypes::valueToString(const TKPValueRef& value) {
    return objectToString(valueToObject(value));
}
std::shared_ptr<NSNumber> TKTypes::valueToNumber(const TKPValueRef& value) {
    return objectToNumber(valueToObject(value));
}
std::shared_ptr<NSNumber> TKTypes::valueToInt64(const TKPValueRef& value) {
    return objectToInt64(valueToObject(value));
}
std::shared_ptr<NSNumber> TKTypes::valueToDouble(const TKPValueRef& value) {
    return objectToDouble(valueToObject(value));
}
std::shared_ptr<TKBoolean> TKTypes::valueToBoolean(const TKPValueRef& value) {
    return objectToBoolean(valueToObject(value));
}

// The reverse of valueToObject. An object that already is a TKPValue comes back as it is, so trees
// may mix values with Foundation objects. Failure is reported by returning the defaultValue()
// object.
TKPValueRef TKTypes::objectToValue(const id& object) {
    if (auto value = std::dynamic_pointer_cast<const TKPValue>(object)) return value;
    if (auto text = as<NSString>(object)) return TKPValue::Builder(tkp::TKPValue::String).setString(text).build();
    if (auto list = as<NSArray>(object)) {
        TKPValue::Builder builder(tkp::TKPValue::List);
        bool references = false;
        for (const auto& element : *list) {
            auto item = objectToValue(element);
            // One failed element fails the whole list, and because nested calls return the same
            // defaultValue() object, the failure climbs through every level.
            if (item == defaultValue()) return defaultValue();
            references = references || item->containsReferences();
            builder.addListItem(std::move(item));
        }
        // The flag passes upward from any item that has it, so a list around a macro reference is
        // marked as well.
        if (references) builder.setContainsReferences(true);
        return builder.build();
    }
    if (auto map = as<NSDictionary>(object)) {
        TKPValue::Builder builder(tkp::TKPValue::Map);
        bool references = false;
        bool failed = false;
        map->enumerateKeysAndObjects([&](const id& k, const id& v, bool& stop) {
            auto key = objectToValue(k);
            auto value = objectToValue(v);
            if (key == defaultValue() || value == defaultValue()) {
                // The return below only leaves the lambda, so failed carries the outcome to the
                // enclosing method and stop ends the enumeration early.
                failed = true;
                stop = true;
                return;
            }
            references = references || key->containsReferences() || value->containsReferences();
            builder.addMapEntry(std::move(key), std::move(value));
        });
        if (failed) return defaultValue();
        if (references) builder.setContainsReferences(true);
        return builder.build();
    }
    if (auto number = as<NSNumber>(object)) {
        // Floating numbers are stored as String values, so 1.5 becomes "1.5" and valueToObject
        // later gives back an NSString, not an NSNumber. Whole numbers become Integer, with
        // unsigned ones clamped by getInt64.
        if (isFloating(*number)) {
            return TKPValue::Builder(tkp::TKPValue::String).setString(numberText(*number)).build();
        }
        return TKPValue::Builder(tkp::TKPValue::Integer).setInteger(getInt64(object)).build();
    }
    if (auto boolean = as<TKBoolean>(object)) {
        return TKPValue::Builder(tkp::TKPValue::Boolean).setBoolean(boolean->boolValue()).build();
    }
    logError(NSString::stringWithFormat("Converting to Value from unknown object type: %@",
                                        NSString::stringWithText(object ? object->className() : "nil")));
    return defaultValue();
}

TKPValueRef TKTypes::functionIdToValue(const std::shared_ptr<NSString>& functionId) {
    return TKPValue::Builder(tkp::TKPValue::FunctionId).setFunctionId(functionId).build();
}

// Sets the references flag without condition; lists, maps and templates built around this value
// pick it up from here. The escapings are added in the order given.
TKPValueRef TKTypes::macroReferenceToValue(const std::shared_ptr<NSString>& name,
                                           const std::vector<TKPValue::Escaping>& escapings) {
    TKPValue::Builder builder(tkp::TKPValue::MacroReference);
    builder.setMacroReference(name).setContainsReferences(true);
    for (auto escaping : escapings) builder.addEscaping(escaping);
    return builder.build();
}

// Tokens must not be null, since they are asked for their references flag. The template is marked
// if at least one token is.
TKPValueRef TKTypes::templateToValue(const std::vector<TKPValueRef>& tokens) {
    TKPValue::Builder builder(tkp::TKPValue::TemplateValue);
    bool references = false;
    for (const auto& token : tokens) {
        references = references || token->containsReferences();
        builder.addTemplateToken(token);
    }
    if (references) builder.setContainsReferences(true);
    return builder.build();
}
