/*
 * Converts attribute values between Foundation objects and SQLite, with the attribute type
 * deciding the form in both directions. On the way in, a value is checked against its type, turned
 * into a CDSQLValue and then either bound to a statement or written out as a literal. On the way
 * out, a column is read back by the same type, so the cases of toSQL, fromSQL and columnType must
 * change together. Text and blobs are not copied into a CDSQLValue; it points into an object that
 * its holder keeps alive.
 */
#include "CDValues.h"

#include <cmath>
#include <cstdio>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

// SQLITE_STATIC tells SQLite not to copy the bytes. The CDSQLValue's holder must therefore outlive
// the use of the statement, until the parameter is bound again or the statement is finalized.
int CDSQLValue::bind(sqlite3_stmt* statement, int index) const {
    switch (kind) {
        case Kind::Null:
            return sqlite3_bind_null(statement, index);
        case Kind::Integer:
            return sqlite3_bind_int64(statement, index, integer);
        case Kind::Real:
            return sqlite3_bind_double(statement, index, real);
        case Kind::Text:
            return sqlite3_bind_text64(statement, index, bytes, length, SQLITE_STATIC, SQLITE_UTF8);
        case Kind::Blob:
            // SQLite binds a null pointer as NULL, and empty data may have no bytes to point to.
            // Passing a non-null pointer with length 0 keeps an empty blob distinct from a missing
            // value.
            return sqlite3_bind_blob64(statement, index, length ? bytes : "", length, SQLITE_STATIC);
    }
    return SQLITE_MISUSE;
}

// The names end up in CREATE TABLE and are also compared as strings when a migration decides
// whether a table needs rebuilding, so a changed name makes existing tables look different.
const char* CDValues::columnType(NSAttributeType type) {
    switch (type) {
        case NSInteger16AttributeType:
        case NSInteger32AttributeType:
        case NSInteger64AttributeType:
        case NSBooleanAttributeType:
            return "INTEGER";
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
        case NSFloatAttributeType:
        case NSDateAttributeType:
            return "REAL";
        case NSStringAttributeType:
            return "TEXT";
        case NSBinaryDataAttributeType:
        case NSTransformableAttributeType:
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            return "BLOB";
    }
    return "BLOB";
}

bool CDValues::isNumericType(NSAttributeType type) {
    switch (type) {
        case NSInteger16AttributeType:
        case NSInteger32AttributeType:
        case NSInteger64AttributeType:
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
        case NSFloatAttributeType:
        case NSBooleanAttributeType:
            return true;
        default:
            return false;
    }
}

// Null fits every type; whether a property may be missing is not decided here. Any number fits any
// numeric type, so a 1 is accepted for a Boolean as well as for a Double. Undefined and object ID
// attributes accept nothing but null.
bool CDValues::fits(const id& value, NSAttributeType type) {
    if (!value) return true;
    const NSValueKind kind = value->valueKind();
    if (isNumericType(type)) return kind == NSValueKind::Number;
    switch (type) {
        case NSStringAttributeType:
            return kind == NSValueKind::String;
        case NSDateAttributeType:
            return kind == NSValueKind::Date;
        case NSBinaryDataAttributeType:
            return kind == NSValueKind::Data;
        case NSTransformableAttributeType:
            return true;
        default:
            return false;
    }
}

// Stricter than fits, which accepts both null and any object for a transformable. A transformable
// is stored as an archive, so its column does not hold the value in a form SQL can compare.
bool CDValues::comparable(const id& value, NSAttributeType type) {
    return value && type != NSTransformableAttributeType && fits(value, type);
}

// The value must already have passed fits, since the casts below are unchecked. Null succeeds and
// leaves out freshly reset, so nothing of an earlier value remains. When it returns false, problem
// holds the reason.
bool CDValues::toSQL(const id& value, NSAttributeType type, CDSQLValue& out, std::string& problem) {
    out = CDSQLValue();
    if (!value) return true;
    switch (type) {
        case NSInteger16AttributeType:
        case NSInteger32AttributeType:
        case NSInteger64AttributeType:
        case NSBooleanAttributeType: {
            const auto& number = static_cast<const NSNumber&>(*value);
            out.kind = CDSQLValue::Kind::Integer;
            // Any true number is stored as exactly 1, so a Boolean column holds just 0 and 1.
            out.integer = type == NSBooleanAttributeType ? (number.boolValue() ? 1 : 0) : number.longLongValue();
            return true;
        }
        case NSFloatAttributeType:
            out.kind = CDSQLValue::Kind::Real;
            // Going through float first stores the value at the precision it will be read back
            // with: 0.1 becomes about 0.10000000149, not the double 0.1.
            out.real = static_cast<double>(static_cast<const NSNumber&>(*value).floatValue());
            return true;
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
            out.kind = CDSQLValue::Kind::Real;
            out.real = static_cast<const NSNumber&>(*value).doubleValue();
            return true;
        case NSDateAttributeType:
            out.kind = CDSQLValue::Kind::Real;
            out.real = static_cast<const NSDate&>(*value).timeIntervalSinceReferenceDate();
            return true;
        case NSStringAttributeType: {
            const auto& text = static_cast<const NSString&>(*value).text();
            out.kind = CDSQLValue::Kind::Text;
            out.bytes = text.data();
            out.length = text.size();
            out.holder = value;
            return true;
        }
        case NSBinaryDataAttributeType: {
            const auto& data = static_cast<const NSData&>(*value);
            out.kind = CDSQLValue::Kind::Blob;
            out.bytes = reinterpret_cast<const char*>(data.bytes());
            out.length = data.length();
            out.holder = value;
            return true;
        }
        case NSTransformableAttributeType: {
            std::shared_ptr<NSError> error;
            auto archive = NSKeyedArchiver::archivedDataWithRootObject(value, &error);
            if (!archive) {
                problem = "the value cannot be archived: " + value->descriptionText();
                return false;
            }
            out.kind = CDSQLValue::Kind::Blob;
            out.bytes = reinterpret_cast<const char*>(archive->bytes());
            out.length = archive->length();
            // The bytes belong to the archive made here and not to the value, so the archive is
            // what has to be held.
            out.holder = archive;
            return true;
        }
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            break;
    }
    problem = "the attribute has no storable type";
    return false;
}

id CDValues::fromSQL(sqlite3_stmt* statement, int column, NSAttributeType type) {
    // The storage class is asked for before any column is read, because SQLite leaves it undefined
    // after a type conversion. NULL gives a null object for every type.
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL) return nullptr;
    switch (type) {
        case NSInteger16AttributeType:
            return NSNumber::numberWithShort(static_cast<short>(sqlite3_column_int64(statement, column)));
        case NSInteger32AttributeType:
            return NSNumber::numberWithInt(static_cast<int>(sqlite3_column_int64(statement, column)));
        case NSInteger64AttributeType:
            return NSNumber::numberWithLongLong(sqlite3_column_int64(statement, column));
        case NSBooleanAttributeType:
            return NSNumber::numberWithBool(sqlite3_column_int64(statement, column) != 0);
        case NSFloatAttributeType:
            return NSNumber::numberWithFloat(static_cast<float>(sqlite3_column_double(statement, column)));
        case NSDecimalAttributeType:
        case NSDoubleAttributeType:
            return NSNumber::numberWithDouble(sqlite3_column_double(statement, column));
        case NSDateAttributeType:
            return NSDate::dateWithTimeIntervalSinceReferenceDate(sqlite3_column_double(statement, column));
        case NSStringAttributeType: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The length is asked for after the text, since fetching the text may convert the
            // column and change its byte count. Passing the length keeps any zero bytes inside the
            // string.
            const int length = sqlite3_column_bytes(statement, column);
            return std::make_shared<NSString>(std::string(text ? text : "", static_cast<std::size_t>(length)));
        }
        case NSBinaryDataAttributeType: {
            const void* bytes = sqlite3_column_blob(statement, column);
            const int length = sqlite3_column_bytes(statement, column);
            return NSData::dataWithBytes(bytes, static_cast<std::size_t>(length));
        }
        case NSTransformableAttributeType: {
            const void* bytes = sqlite3_column_blob(statement, column);
            const int length = sqlite3_column_bytes(statement, column);
            auto data = NSData::dataWithBytes(bytes, static_cast<std::size_t>(length));
            return NSKeyedUnarchiver::unarchiveObjectWithData(data, nullptr);
        }
        case NSUndefinedAttributeType:
        case NSObjectIDAttributeType:
            break;
    }
    return nullptr;
}

std::string CDValues::literal(const CDSQLValue& value) {
    switch (value.kind) {
        case CDSQLValue::Kind::Null:
            return "NULL";
        case CDSQLValue::Kind::Integer:
            return std::to_string(value.integer);
        case CDSQLValue::Kind::Real: {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", value.real);
            std::string text = buffer;
            // Seventeen significant digits bring a double back exactly. A whole number prints
            // without a point, so 3 becomes 3.0 and SQLite reads it as a real, not an integer;
            // 1e+20 already has its exponent and stays.
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return text;
        }
        case CDSQLValue::Kind::Text: {
            std::string out = "'";
            for (std::size_t i = 0; i < value.length; ++i) {
                out += value.bytes[i];
                // A quote inside an SQL string is written twice, so it's becomes 'it''s'.
                if (value.bytes[i] == '\'') out += '\'';
            }
            return out + "'";
        }
        case CDSQLValue::Kind::Blob: {
            static const char* digits = "0123456789ABCDEF";
            std::string out = "X'";
            for (std::size_t i = 0; i < value.length; ++i) {
                const auto byte = static_cast<unsigned char>(value.bytes[i]);
                // High half first, then low: the bytes 10 and 255 give X'0AFF'.
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
            return out + "'";
        }
    }
    return "NULL";
}

// There is no attribute type to go by here, so SQLite's own storage class decides. A stored
// Boolean thus comes back as the integer 1 or 0, and a date as a double of seconds since the
// reference date.
id CDValues::fromSQLiteValue(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            return NSNumber::numberWithLongLong(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return NSNumber::numberWithDouble(sqlite3_value_double(value));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int length = sqlite3_value_bytes(value);
            return std::make_shared<NSString>(std::string(text ? text : "", static_cast<std::size_t>(length)));
        }
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_value_blob(value);
            const int length = sqlite3_value_bytes(value);
            return NSData::dataWithBytes(bytes, static_cast<std::size_t>(length));
        }
        default:
            return nullptr;
    }
}
