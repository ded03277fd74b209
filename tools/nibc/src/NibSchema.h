// What an interface file may hold: the UIKit classes it can create, the
// properties of each (with the kind of value they take) and the names of
// enumerated values. The tables in NibSchema.cpp are the one place to add a
// class or a property; the compiler knows nothing else about UIKit.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace nibc {

// The kinds of value a property takes, as written in the source file and as
// compiled (see the format section of docs/ARCHITECTURE.md).
enum class ValueType {
    Boolean,  // true / false
    Integer,  // a whole number
    Real,     // any number
    String,   // text
    Rect,     // [x, y, width, height]
    Point,    // [x, y]
    Size,     // [width, height]
    Insets,   // [top, left, bottom, right]
    Color,    // "#RRGGBB", "#RRGGBBAA", a white level 0-1, or a colour name
    Font,     // [name, size], ["system", size] or ["boldSystem", size]
    Image,    // an image name
    Enum,     // one name of the property's enumeration
    Mask,     // names of the property's enumeration separated by spaces, combined with |
};

// Whether a property takes one value, one per control state, or a list of
// values of its type (an array in the source, of one kind of value).
enum class Shape { One, PerState, Array };

// A class an interface file can create; superclass is null for the root.
struct ClassRow {
    const char* name;
    const char* superclass;
};

// A property of a class (and so of its subclasses). Enum and Mask properties
// name their enumeration; numbers may be limited to [minimum, maximum].
struct PropertyRow {
    const char* className;
    const char* name;
    ValueType type;
    Shape shape = Shape::One;
    const char* enumeration = nullptr;
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
};

// One name of an enumeration and the platform's value for it.
struct EnumRow {
    const char* enumeration;
    const char* name;
    long value;
};

// A colour name and its components.
struct ColorRow {
    const char* name;
    double red, green, blue, alpha;
};

std::span<const ClassRow> schemaClasses();
std::span<const PropertyRow> schemaProperties();
std::span<const EnumRow> schemaEnumerations();
std::span<const ColorRow> schemaColors();
// The control states a per-state property may name.
std::span<const char* const> schemaControlStates();
// The event names an action may name.
std::span<const char* const> schemaControlEvents();

// Lookups over the tables.
const ClassRow* findClass(std::string_view name);
bool isSubclass(std::string_view name, std::string_view ancestor);
// The property of the class or of its nearest superclass that has it.
const PropertyRow* findProperty(std::string_view className, std::string_view property);
// The value of a name of an enumeration, or false.
bool findEnumValue(std::string_view enumeration, std::string_view name, long& value);
// "left, center, right": the names of an enumeration, for messages.
std::string enumNames(std::string_view enumeration);
const ColorRow* findColor(std::string_view name);

}  // namespace nibc
