/*
 * Compiles the JSON description of an interface into a dictionary tree, checking classes,
 * properties, outlets and actions against the schema tables. A single pass decodes the text, walks
 * the objects and their subviews, and records every usable id together with its UIKit class. The
 * outlets and actions are then resolved against that record, so the objects have to come first. A
 * mistake adds a message and the walk goes on where it can, which lets one run report many of
 * them. The compiled tree is handed out only when no message was added.
 */
#include "NibCompiler.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/JSONDecoder.h"
#include "NibSchema.h"

namespace nibc {

namespace {

// The two placeholder ids, which no object may take. The owner can be an outlet's source or
// destination and an action's target; the first responder is accepted only as an action's target.
constexpr std::string_view kOwner = "owner";
constexpr std::string_view kFirstResponder = "firstResponder";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "a string", "an array", ...: what a JSON value is, for messages.
std::string kindOf(const id& value) {
    // This test has to come before valueKind(), which is called through the pointer.
    if (!value) return "nothing";
    switch (value->valueKind()) {
        case NSValueKind::String:
            return "a string";
        case NSValueKind::Number:
            // JSON booleans also arrive as NSNumber, so only isBool() tells true from 1.
            // compileArray relies on the distinction: [1, true] counts as mixed types.
            return as<NSNumber>(value)->isBool() ? "a boolean" : "a number";
        case NSValueKind::Array:
            return "an array";
        case NSValueKind::Dictionary:
            return "an object";
        case NSValueKind::Null:
            return "null";
        default:
            return "a value";
    }
}

// The pointer refers to text inside the string object, so it is valid only as long as something
// keeps that object alive. Null means the value is no string; an empty string gives a valid
// pointer, and callers that need text test for that themselves.
const std::string* stringOf(const id& value) {
    const auto string = as<NSString>(value);
    return string ? &string->text() : nullptr;
}

// A number that is not a boolean, finite.
std::shared_ptr<NSNumber> numberOf(const id& value) {
    auto number = as<NSNumber>(value);
    // Without the boolean test, true would be taken as a coordinate or a font size. Refusing NaN
    // and infinity here means the range checks further on only ever compare finite values.
    if (!number || number->isBool() || !std::isfinite(number->doubleValue())) return nullptr;
    return number;
}

bool isIdentifier(std::string_view name) {
    // The casts to unsigned char are needed because the cctype functions are undefined for
    // negative values, which a plain char can hold for bytes outside ASCII.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// "name", "name:" or "name:part:": at most two arguments, the sender and the event.
bool isActionSelector(std::string_view selector) {
    if (selector.empty()) return false;
    // A selector without a final colon takes no arguments and must be one plain identifier, so
    // "a:b" fails here because of its inner colon.
    if (selector.back() != ':') return isIdentifier(selector);
    std::size_t parts = 0;
    std::size_t start = 0;
    // The last character is a colon, so find() succeeds on every turn. For "save:forEvent:" the
    // first part is "save" with the colon at 4, the second starts at 5 and ends at the colon at
    // 13, and start becomes 14, the length. An empty part, as in "save::", is no identifier and
    // fails.
    while (start < selector.size()) {
        const std::size_t colon = selector.find(':', start);
        if (!isIdentifier(selector.substr(start, colon - start))) return false;
        ++parts;
        start = colon + 1;
    }
    return parts <= 2;
}

// "an array of 3 values", for messages.
std::string arrayOf(std::size_t count) {
    return "an array of " + std::to_string(count) + (count == 1 ? " value" : " values");
}

// For messages only: the stream's default of six significant digits turns 0.1234567 into 0.123457,
// so compiled values must not pass through here.
std::string formatNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Whole numbers become doubles too, so a reader of the compiled rectangle, colour or other list
// finds one kind of number in it.
id realArray(const std::vector<double>& values) {
    std::vector<id> numbers;
    numbers.reserve(values.size());
    for (double value : values) numbers.push_back(NSNumber::numberWithDouble(value));
    return NSArray::arrayWithObjects(std::move(numbers));
}

// Holds the state of one compilation. finish() moves the messages out and the declared ids are not
// cleared, so each file needs its own instance.
class Compiler {
public:
    explicit Compiler(std::string fileName) : fileName_(std::move(fileName)) {}

    CompileResult compile(std::string_view json) {
        auto decoder = JSONDecoder::decoder();
        std::shared_ptr<NSError> error;
        const id root = decoder->objectWithUTF8String(json.data(), json.size(), &error);
        if (!root) {
            // The error, its user info and the line number may each be absent, so each is tested
            // before use. The message then loses its "line N: " prefix or falls back to
            // "unreadable".
            const auto info = error ? error->userInfo() : nullptr;
            const auto line = info ? as<NSNumber>(info->objectForKey(std::string_view(JCLineNumberKey))) : nullptr;
            const auto description = error ? error->localizedDescription() : nullptr;
            fail((line ? "line " + std::to_string(line->longValue()) + ": " : std::string()) +
                 "malformed JSON: " + (description ? description->text() : std::string("unreadable")));
            return finish(nullptr);
        }
        const auto top = as<NSDictionary>(root);
        // With no dictionary at the top there is nothing further to check, so this mistake ends
        // the run at once, unlike those below.
        if (!top) {
            fail("the file must hold one JSON object with \"objects\", got " + kindOf(root));
            return finish(nullptr);
        }

        auto nib = NSMutableDictionary::dictionary();
        nib->setObjectForKey(NSNumber::numberWithInt(1), "version");
        nib->setObjectForKey(NSStr(fileName_), "file");
        // An unknown key is reported but does not stop the run. The names are repeated here by
        // hand: a new top-level key must be added to this test and to its message as well as being
        // read below, or it will be refused.
        top->enumerateKeysAndObjects([&](const id& key, const id&, bool&) {
            const std::string& name = as<NSString>(key)->text();
            if (name != "owner" && name != "objects" && name != "outlets" && name != "actions")
                fail("unknown key " + quoted(name) + " at the top level (owner, objects, outlets, actions)");
        });

        // The owner's class is optional, and without it the result has no "owner" entry. Outlets
        // and actions may still name the owner, since they do not look at this class.
        if (const id owner = top->objectForKey("owner")) {
            const std::string* ownerClass = stringOf(owner);
            if (!ownerClass || !isIdentifier(*ownerClass))
                fail("\"owner\" must be the owner's class name, got " + kindOf(owner));
            else
                nib->setObjectForKey(owner, "owner");
        }

        const id objects = top->objectForKey("objects");
        const auto objectList = as<NSArray>(objects);
        if (!objectList) {
            fail(objects ? "\"objects\" must be an array, got " + kindOf(objects) : "\"objects\" is missing");
        } else {
            auto compiled = NSMutableArray::array();
            for (std::size_t i = 0; i < objectList->count(); ++i) {
                // A null result has already been reported inside compileObject, so it is only left
                // out of the list here.
                if (id object = compileObject(objectList->objectAtIndex(i), "objects[" + std::to_string(i) + "]"))
                    compiled->addObject(object);
            }
            nib->setObjectForKey(compiled, "objects");
        }
        // Both calls look ids up in declared_, which is complete only after the loop above has
        // gone through all objects and their subviews. Run earlier, they would report good ids as
        // unknown. A missing section gives an empty array, so both keys are present in the result.
        nib->setObjectForKey(compileOutlets(top->objectForKey("outlets")), "outlets");
        nib->setObjectForKey(compileActions(top->objectForKey("actions")), "actions");
        return finish(nib);
    }

private:
    // What the compiler knows of an object id: the UIKit class whose properties it has
    // (empty when its class is unknown) and where it was declared.
    struct Declared {
        std::string kitClass;
        std::string where;
    };

    void fail(std::string message) { errors_.push_back(std::move(message)); }

    // All or nothing: a single message leaves the result's nib null, even if most of the tree was
    // compiled. The emptiness test must come before errors_ is moved from.
    CompileResult finish(id nib) {
        CompileResult result;
        if (errors_.empty()) result.nib = std::move(nib);
        result.errors = std::move(errors_);
        return result;
    }

    // Compiles one object and, by calling itself, its subviews. The path grows with the depth, as
    // in "objects[0].subviews[2]", so a message can point at an object that has no usable id. Null
    // is returned only after a message was added.
    id compileObject(const id& value, const std::string& where) {
        const auto source = as<NSDictionary>(value);
        if (!source) {
            fail(where + ": an object must be a JSON object, got " + kindOf(value));
            return nullptr;
        }

        // The object's name in messages: its id once it has a usable one.
        std::string label = where;
        const id identifier = source->objectForKey("id");
        // From here on, name doubles as a flag: it is set to null when the id cannot be used,
        // while the checks of the class, properties and subviews still run and report their own
        // mistakes.
        const std::string* name = stringOf(identifier);
        if (!identifier) {
            fail(where + ": \"id\" is missing");
        } else if (!name || name->empty()) {
            fail(where + ": \"id\" must be a non-empty string, got " + kindOf(identifier));
            name = nullptr;
        } else if (*name == kOwner || *name == kFirstResponder) {
            fail(where + ": the id " + quoted(*name) + " is reserved for the placeholder");
            name = nullptr;
        } else {
            label = "object " + quoted(*name);
            // Ids are unique over the whole file, whatever the nesting. On a duplicate the first
            // declaration stays in the map, because clearing name skips the insertion further
            // down.
            if (const auto earlier = declared_.find(*name); earlier != declared_.end()) {
                fail(label + ": duplicate id (also " + earlier->second.where + ")");
                name = nullptr;
            }
        }

        std::string className;
        std::string kitClass;
        const id classValue = source->objectForKey("class");
        const id baseValue = source->objectForKey("base");
        if (!classValue) {
            fail(label + ": \"class\" is missing");
        } else if (const std::string* cls = stringOf(classValue); !cls || !isIdentifier(*cls)) {
            fail(label + ": \"class\" must be a class name, got " + kindOf(classValue));
        } else {
            className = *cls;
            // Two forms are accepted: a class of the schema without a base, or any other class
            // name with a base from the schema. "MyButton" with base "UIButton" keeps MyButton as
            // className and gets UIButton as kitClass. A base cannot be another custom class. In
            // every other case kitClass stays empty, after a message.
            if (findClass(className)) {
                if (baseValue)
                    fail(label + ": \"base\" is only for custom classes, and " + className + " is a UIKit class");
                else
                    kitClass = className;
            } else if (!baseValue) {
                fail(label + ": unknown class " + quoted(className) +
                     " (a custom class names its UIKit class in \"base\")");
            } else if (const std::string* base = stringOf(baseValue); !base || !findClass(*base)) {
                fail(label + ": unknown base class " + (base ? quoted(*base) : kindOf(baseValue)) + " of " + className);
            } else {
                kitClass = *base;
            }
        }
        // Recorded before the subviews are compiled, so a child that repeats its parent's id is
        // caught. An object whose class was refused is recorded too, with an empty kitClass;
        // otherwise each outlet or action naming it would bring a further "unknown" message.
        if (name) declared_[*name] = Declared{kitClass, where};

        auto properties = NSMutableDictionary::dictionary();
        source->enumerateKeysAndObjects([&](const id& key, const id& object, bool&) {
            const std::string& property = as<NSString>(key)->text();
            // These four keys describe the object itself and are handled outside this loop; any
            // other key has to be a property the schema knows for the UIKit class.
            if (property == "id" || property == "class" || property == "base" || property == "subviews") return;
            if (kitClass.empty()) return;  // already reported: nothing to check the properties against
            const PropertyRow* row = findProperty(kitClass, property);
            if (!row) {
                fail(label + ": unknown property " + quoted(property) + " of " + className +
                     (className == kitClass ? "" : " (base " + kitClass + ")"));
                return;
            }
            if (id compiled = compileProperty(*row, object, label + ": property " + quoted(property)))
                properties->setObjectForKey(compiled, property);
        });

        auto subviews = NSMutableArray::array();
        if (const id children = source->objectForKey("subviews")) {
            const auto list = as<NSArray>(children);
            if (!list) {
                fail(label + ": \"subviews\" must be an array, got " + kindOf(children));
            } else if (!kitClass.empty() && !isSubclass(kitClass, "UIView")) {
                // An unknown class passes this test, so its subviews are still checked and their
                // ids recorded. Under a known class that is no view the children are not compiled
                // at all, and outlets or actions naming them are then reported as unknown as well.
                fail(label + ": " + className + " is no view and has no subviews");
            } else {
                for (std::size_t i = 0; i < list->count(); ++i) {
                    if (id child =
                            compileObject(list->objectAtIndex(i), where + ".subviews[" + std::to_string(i) + "]"))
                        subviews->addObject(child);
                }
            }
        }

        if (!name || kitClass.empty()) return nullptr;
        auto object = NSMutableDictionary::dictionary();
        object->setObjectForKey(NSStr(*name), "id");
        object->setObjectForKey(NSStr(className), "class");
        // The base is written only for a custom class; for a UIKit class it would merely repeat
        // "class".
        if (className != kitClass) object->setObjectForKey(NSStr(kitClass), "base");
        object->setObjectForKey(properties, "properties");
        object->setObjectForKey(subviews, "subviews");
        return object;
    }

    // The row's shape decides the form: one value, a list, or an object holding one value per
    // control state. In the last form an empty object is refused, and a single bad state discards
    // the whole property, though the remaining states are still checked for messages.
    id compileProperty(const PropertyRow& row, const id& value, const std::string& label) {
        if (row.shape == Shape::One) return compileValue(row, value, label);
        if (row.shape == Shape::Array) return compileArray(row, value, label);
        const auto states = as<NSDictionary>(value);
        if (!states || states->count() == 0) {
            fail(label + ": expected an object of values by state (normal, highlighted, disabled, selected), got " +
                 kindOf(value));
            return nullptr;
        }
        auto compiled = NSMutableDictionary::dictionary();
        bool good = true;
        states->enumerateKeysAndObjects([&](const id& key, const id& object, bool&) {
            const std::string& state = as<NSString>(key)->text();
            bool known = false;
            for (const char* candidate : schemaControlStates()) known = known || state == candidate;
            if (!known) {
                fail(label + ": unknown state " + quoted(state) + " (normal, highlighted, disabled, selected)");
                good = false;
            } else if (id one = compileValue(row, object, label + ", state " + quoted(state))) {
                compiled->setObjectForKey(one, state);
            } else {
                good = false;
            }
        });
        return good ? compiled : nullptr;
    }

    // A list property: an array (possibly empty) whose items are all of one
    // kind of JSON value, each compiled as the row's type.
    id compileArray(const PropertyRow& row, const id& value, const std::string& label) {
        const auto list = as<NSArray>(value);
        if (!list) {
            fail(label + ": expected an array of values, got " + kindOf(value));
            return nullptr;
        }
        // Starting at 1 lets empty and one-item lists through. Every item is compared with item 0,
        // and the first that differs ends the check before anything is compiled: [1, 2, "a"] names
        // item 2.
        for (std::size_t i = 1; i < list->count(); ++i) {
            const std::string first = kindOf(list->objectAtIndex(0));
            const std::string other = kindOf(list->objectAtIndex(i));
            if (other != first) {
                fail(label + ": an array of mixed types (item 0 is " + first + ", item " + std::to_string(i) + " is " +
                     other + ")");
                return nullptr;
            }
        }
        auto compiled = NSMutableArray::array();
        bool good = true;
        for (std::size_t i = 0; i < list->count(); ++i) {
            // The loop carries on after a bad item so that each one gets its message; the list is
            // then dropped as a whole, never shortened.
            if (id item = compileValue(row, list->objectAtIndex(i), label + ", item " + std::to_string(i)))
                compiled->addObject(item);
            else
                good = false;
        }
        return good ? compiled : nullptr;
    }

    id compileValue(const PropertyRow& row, const id& value, const std::string& label) {
        // Adds the message and returns null, so a case can report and leave in one statement.
        auto expected = [&](const std::string& what) -> id {
            fail(label + ": expected " + what + ", got " + kindOf(value));
            return nullptr;
        };
        // Geometry and fonts are written as arrays; any other value is single,
        // and an array there is a list where the property takes one value.
        const bool writtenAsArray = row.type == ValueType::Rect || row.type == ValueType::Point ||
                                    row.type == ValueType::Size || row.type == ValueType::Insets ||
                                    row.type == ValueType::Font;
        if (const auto list = as<NSArray>(value); list && !writtenAsArray) {
            fail(label + ": expected a single value, got " + arrayOf(list->count()) +
                 " (only list properties take arrays)");
            return nullptr;
        }
        switch (row.type) {
            case ValueType::Boolean: {
                const auto number = as<NSNumber>(value);
                // Only JSON true and false pass; the numbers 0 and 1 are refused.
                if (!number || !number->isBool()) return expected("true or false");
                return NSNumber::numberWithBool(number->boolValue());
            }
            case ValueType::Integer: {
                const auto number = numberOf(value);
                // The 0 merely stands in when there is no number, and the test below refuses that
                // case before the value is used.
                const double real = number ? number->doubleValue() : 0;
                // A value written with a fraction passes if the fraction is zero: 3.0 is accepted,
                // 3.5 is not. The limit is 2^53, up to which a double holds every whole number
                // exactly. Unsigned values are compared as integers because 2^53 + 1 rounds to
                // 2^53 as a double and would slip past the last test.
                if (!number || (number->isFloatingPoint() && real != std::trunc(real)) ||
                    (number->isUnsigned() && number->unsignedLongLongValue() > (1ull << 53)) ||
                    std::fabs(real) > 9007199254740992.0)
                    return expected("a whole number");
                if (!inRange(row, real, label)) return nullptr;
                return NSNumber::numberWithLong(static_cast<long>(real));
            }
            case ValueType::Real: {
                const auto number = numberOf(value);
                if (!number) return expected("a number");
                if (!inRange(row, number->doubleValue(), label)) return nullptr;
                return NSNumber::numberWithDouble(number->doubleValue());
            }
            case ValueType::String:
                // An empty string is a valid text value, whereas an image name below must not be
                // empty.
                if (!stringOf(value)) return expected("a string");
                return NSStr(*stringOf(value));
            case ValueType::Image:
                if (!stringOf(value) || stringOf(value)->empty()) return expected("an image name");
                return NSStr(*stringOf(value));
            case ValueType::Rect:
                return numbers(value, 4, label, "a rectangle [x, y, width, height]");
            case ValueType::Point:
                return numbers(value, 2, label, "a point [x, y]");
            case ValueType::Size:
                return numbers(value, 2, label, "a size [width, height]");
            case ValueType::Insets:
                return numbers(value, 4, label, "insets [top, left, bottom, right]");
            case ValueType::Color:
                return color(value, label);
            case ValueType::Font:
                return font(value, label);
            case ValueType::Enum: {
                const std::string* name = stringOf(value);
                if (!name) return expected("one of " + enumNames(row.enumeration));
                long number = 0;
                // The name is replaced by its number from the schema, so the compiled tree holds
                // no enumeration names.
                if (!findEnumValue(row.enumeration, *name, number)) {
                    fail(label + ": unknown name " + quoted(*name) + " (" + enumNames(row.enumeration) + ")");
                    return nullptr;
                }
                return NSNumber::numberWithLong(number);
            }
            case ValueType::Mask: {
                const std::string* names = stringOf(value);
                if (!names) return expected("names separated by spaces of " + enumNames(row.enumeration));
                long mask = 0;
                std::istringstream words(*names);
                std::string word;
                bool good = true;
                // Words are split at any run of white space and their bits joined: names worth 2
                // and 16 give 18, and repeating one changes nothing. An empty string gives the
                // mask 0. Unknown words are each reported before the value is dropped.
                while (words >> word) {
                    long bit = 0;
                    if (findEnumValue(row.enumeration, word, bit)) {
                        mask |= bit;
                    } else {
                        fail(label + ": unknown name " + quoted(word) + " (" + enumNames(row.enumeration) + ")");
                        good = false;
                    }
                }
                return good ? NSNumber::numberWithLong(mask) : nullptr;
            }
        }
        return expected("a value");
    }

    bool inRange(const PropertyRow& row, double value, const std::string& label) {
        // Both bounds are allowed values. When the maximum is infinite the message gives only the
        // lower bound.
        if (value >= row.minimum && value <= row.maximum) return true;
        if (std::isinf(row.maximum))
            fail(label + ": must be at least " + formatNumber(row.minimum) + ", got " + formatNumber(value));
        else
            fail(label + ": must be between " + formatNumber(row.minimum) + " and " + formatNumber(row.maximum) +
                 ", got " + formatNumber(value));
        return false;
    }

    id numbers(const id& value, std::size_t count, const std::string& label, const std::string& what) {
        const auto list = as<NSArray>(value);
        std::vector<double> reals;
        if (list && list->count() == count) {
            for (std::size_t i = 0; i < count; ++i) {
                const auto number = numberOf(list->objectAtIndex(i));
                // Stopping at the first item that is no finite number leaves reals too short, so
                // the size test below covers a wrong type, a wrong length and a bad item alike.
                // [1, 2, "x", 4] stops with two numbers where four are needed.
                if (!number) break;
                reals.push_back(number->doubleValue());
            }
        }
        if (reals.size() != count) {
            fail(label + ": expected " + what + ", got " + (list ? arrayOf(list->count()) : kindOf(value)));
            return nullptr;
        }
        return realArray(reals);
    }

    // Returns red, green, blue and alpha, each from 0 to 1 for white levels and hex text,
    // whichever form was written. A white level of 0.5 becomes [0.5, 0.5, 0.5, 1].
    id color(const id& value, const std::string& label) {
        if (const auto level = numberOf(value)) {
            const double white = level->doubleValue();
            if (white < 0 || white > 1) {
                fail(label + ": a white level must be between 0 and 1, got " + formatNumber(white));
                return nullptr;
            }
            return realArray({white, white, white, 1});
        }
        if (const std::string* text = stringOf(value)) {
            if (const ColorRow* named = findColor(*text))
                return realArray({named->red, named->green, named->blue, named->alpha});
            if (!text->empty() && (*text)[0] == '#') {
                const std::string digits = text->substr(1);
                // The digits are checked in advance because std::stoi would throw on text such as
                // "zz" and would quietly accept "1g" as 1.
                const bool hex = (digits.size() == 6 || digits.size() == 8) &&
                                 digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
                if (hex) {
                    std::vector<double> components;
                    // Each pair of digits is one component: "#FF8000" gives 255/255 = 1, 128/255
                    // or about 0.502, and 0. Six digits leave three components, and the alpha of 1
                    // is then added.
                    for (std::size_t i = 0; i < digits.size(); i += 2)
                        components.push_back(std::stoi(digits.substr(i, 2), nullptr, 16) / 255.0);
                    if (components.size() == 3) components.push_back(1);
                    return realArray(components);
                }
                fail(label + ": " + quoted(*text) + " is no colour: \"#RRGGBB\" or \"#RRGGBBAA\" in hex");
                return nullptr;
            }
            std::string names;
            for (const auto& row : schemaColors()) names += std::string(names.empty() ? "" : ", ") + row.name;
            fail(label + ": unknown colour " + quoted(*text) + " (" + names + ", \"#RRGGBB\", \"#RRGGBBAA\")");
            return nullptr;
        }
        fail(label + ": expected a colour (\"#RRGGBB\", \"#RRGGBBAA\", a white level 0-1 or a name), got " +
             kindOf(value));
        return nullptr;
    }

    id font(const id& value, const std::string& label) {
        const auto list = as<NSArray>(value);
        // Each step depends on the one before: the name is read only from a list of exactly two
        // items, and the size only if there is a name. A null size therefore stands for every
        // malformed shape, and name can be dereferenced once size is set.
        const std::string* name = list && list->count() == 2 ? stringOf(list->objectAtIndex(0)) : nullptr;
        const auto size = name ? numberOf(list->objectAtIndex(1)) : nullptr;
        if (!size || name->empty()) {
            fail(label + ": expected a font [name, size], [\"system\", size] or [\"boldSystem\", size], got " +
                 kindOf(value));
            return nullptr;
        }
        if (size->doubleValue() <= 0) {
            fail(label + ": the font size must be above 0, got " + formatNumber(size->doubleValue()));
            return nullptr;
        }
        auto font = NSMutableDictionary::dictionary();
        // "system" and "boldSystem" are stored as a weight under "system", any other name under
        // "name", so exactly one of the two keys is present. ["boldSystem", 12] becomes system
        // "bold" with size 12.
        if (*name == "system" || *name == "boldSystem")
            font->setObjectForKey(NSStr(*name == "system" ? "regular" : "bold"), "system");
        else
            font->setObjectForKey(NSStr(*name), "name");
        font->setObjectForKey(NSNumber::numberWithDouble(size->doubleValue()), "size");
        return font;
    }

    // The array of [source, ...] entries of "outlets" or "actions", each a list of `count` strings.
    std::vector<std::vector<std::string>> entries(const id& value, const char* key, std::size_t count,
                                                  const char* shape) {
        std::vector<std::vector<std::string>> result;
        // A missing section is no mistake and gives no entries.
        if (!value) return result;
        const auto list = as<NSArray>(value);
        if (!list) {
            fail(quoted(key) + " must be an array, got " + kindOf(value));
            return result;
        }
        for (std::size_t i = 0; i < list->count(); ++i) {
            const auto entry = as<NSArray>(list->objectAtIndex(i));
            std::vector<std::string> strings;
            for (std::size_t j = 0; entry && j < entry->count(); ++j) {
                const std::string* text = stringOf(entry->objectAtIndex(j));
                if (!text || text->empty()) break;
                strings.push_back(*text);
            }
            // Both counts are needed. With three strings expected, ["a", "b", "c", 5] yields three
            // strings before the loop stops, and only the entry's own count of 4 shows that it is
            // wrong. A bad entry is left out and the others are kept.
            if (!entry || entry->count() != count || strings.size() != count)
                fail(std::string(key) + "[" + std::to_string(i) + "]: expected " + shape);
            else
                result.push_back(std::move(strings));
        }
        return result;
    }

    bool isObject(const std::string& name) const { return declared_.count(name) != 0; }

    id compileOutlets(const id& value) {
        auto compiled = NSMutableArray::array();
        // The pairs of source and outlet name already connected. One outlet takes one destination,
        // while one destination may serve several outlets.
        std::set<std::pair<std::string, std::string>> connected;
        for (const auto& outlet : entries(value, "outlets", 3, "[source, outlet name, destination]")) {
            const std::string& source = outlet[0];
            const std::string& name = outlet[1];
            const std::string& destination = outlet[2];
            const std::string label = "outlet " + quoted(name) + " of " + quoted(source);
            bool good = true;
            // The first responder fails this test and the one for the destination, because its id
            // is reserved and so never enters declared_.
            if (source != kOwner && !isObject(source)) {
                fail(label + ": unknown source " + quoted(source));
                good = false;
            }
            if (!isIdentifier(name)) {
                fail(label + ": " + quoted(name) + " is no outlet name");
                good = false;
            }
            if (destination != kOwner && !isObject(destination)) {
                fail(label + ": unknown destination " + quoted(destination));
                good = false;
            }
            // The pair is inserted only if the entry is good so far, so a faulty entry does not
            // make a later correct one look like a repeat.
            if (good && !connected.emplace(source, name).second) {
                fail(label + ": connected twice");
                good = false;
            }
            if (good) compiled->addObject(NSArr({NSStr(source), NSStr(name), NSStr(destination)}));
        }
        return compiled;
    }

    id compileActions(const id& value) {
        auto compiled = NSMutableArray::array();
        for (const auto& action : entries(value, "actions", 4, "[source, event, target, selector]")) {
            const std::string& source = action[0];
            const std::string& event = action[1];
            const std::string& target = action[2];
            const std::string& selector = action[3];
            const std::string label = "action " + quoted(selector) + " of " + quoted(source);
            bool good = true;
            // Placeholders are refused before the lookup, where they would otherwise be reported
            // as unknown ids.
            if (source == kOwner || source == kFirstResponder) {
                fail(label + ": the source must be a control of the file, not a placeholder");
                good = false;
            } else if (const auto found = declared_.find(source); found == declared_.end()) {
                fail(label + ": unknown source " + quoted(source));
                // A source whose class was already refused has an empty kitClass and is let
                // through, to avoid a second message about the same mistake.
                good = false;
            } else if (!found->second.kitClass.empty() && !isSubclass(found->second.kitClass, "UIControl")) {
                fail(label + ": the source is a " + found->second.kitClass + ", not a control");
                good = false;
            }
            bool knownEvent = false;
            for (const char* candidate : schemaControlEvents()) knownEvent = knownEvent || event == candidate;
            if (!knownEvent) {
                std::string names;
                for (const char* candidate : schemaControlEvents())
                    names += std::string(names.empty() ? "" : ", ") + candidate;
                fail(label + ": unknown event " + quoted(event) + " (" + names + ")");
                good = false;
            }
            // Unlike the source, the target may be either placeholder, and an object used as a
            // target may be of any class.
            if (target != kOwner && target != kFirstResponder && !isObject(target)) {
                fail(label + ": unknown target " + quoted(target));
                good = false;
            }
            if (!isActionSelector(selector)) {
                fail(label + ": " + quoted(selector) +
                     " is no action selector (\"name\", \"name:\" or \"name:forEvent:\")");
                good = false;
            }
            if (good) compiled->addObject(NSArr({NSStr(source), NSStr(event), NSStr(target), NSStr(selector)}));
        }
        return compiled;
    }

    std::string fileName_;
    // Messages in the order they were found. Besides being reported, they decide success: finish()
    // gives out the tree only while this is empty.
    std::vector<std::string> errors_;
    // Filled by compileObject at every depth and read when outlets and actions are resolved, so
    // the ids of the whole file share one set of names.
    std::map<std::string, Declared> declared_;
};

}  // namespace

// Each call makes a new Compiler, so no ids or messages carry over from one file to the next. The
// file name is only stored in the result; nothing is opened here.
CompileResult compileInterfaceFile(std::string_view json, const std::string& fileName) {
    return Compiler(fileName).compile(json);
}

}  // namespace nibc
