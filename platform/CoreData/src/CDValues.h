// Attribute values and their SQLite form.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CoreData/NSAttributeDescription.h"
#include "Foundation/NSObject.h"

class NSError;

// A value as SQLite takes it. Text and blob bytes point into holder (an
// NSString or NSData that lives as long as the value), so binding copies nothing.
struct CDSQLValue {
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    const char* bytes = nullptr;
    std::size_t length = 0;
    id holder;

    static CDSQLValue null() { return {}; }
    static CDSQLValue ofInteger(int64_t value) {
        CDSQLValue v;
        v.kind = Kind::Integer;
        v.integer = value;
        return v;
    }
    static CDSQLValue ofReal(double value) {
        CDSQLValue v;
        v.kind = Kind::Real;
        v.real = value;
        return v;
    }
    // Binds to parameter index (1-based) of the statement; SQLite's result code.
    int bind(sqlite3_stmt* statement, int index) const;
};

namespace CDValues {

// Whether the attribute type holds numbers (the integer types, Decimal, Double, Float, Boolean).
bool isNumericType(NSAttributeType type);
// The declared SQLite column type of an attribute type.
const char* columnType(NSAttributeType type);
// Whether value (not nil) is of the class the attribute type holds
// (transformable attributes take anything).
bool fits(const id& value, NSAttributeType type);
// Whether a constant can be compared with values of the attribute type in
// SQL: numbers with the numeric and Boolean types, strings with String,
// dates with Date, data with Binary. Transformable values never can.
bool comparable(const id& value, NSAttributeType type);
// The SQLite form of a value that fits the type (nil gives NULL). A
// transformable value is archived; false and a description in problem when
// it cannot be.
bool toSQL(const id& value, NSAttributeType type, CDSQLValue& out, std::string& problem);
// The value of a column read as the attribute type: nil for NULL; an
// unreadable transformable archive also reads as nil.
id fromSQL(sqlite3_stmt* statement, int column, NSAttributeType type);
// A constant of an SQL statement (a migration's default), as SQL text.
std::string literal(const CDSQLValue& value);
// The value SQLite handed a function, as an object: TEXT as NSString, numbers
// as NSNumber, BLOB as NSData, NULL as nil.
id fromSQLiteValue(sqlite3_value* value);

}  // namespace CDValues
