// The ".strings" table format of localised texts:
//     /* comment */  "key" = "value";   // comment
// with the escapes \n \t \r \" \\ \' \a \b \f \v, octal \NNN and \UXXXX,
// unquoted words for keys or values, and "key"; meaning "key" = "key";.
#pragma once

#include <memory>

class NSData;
class NSDictionary;
class NSError;
class NSString;

// The table in text; nil and an error (NSCocoaErrorDomain 3840, with the line) when malformed.
[[nodiscard]] std::shared_ptr<NSDictionary> propertyListFromStringsFileFormat(
    const NSString& text, std::shared_ptr<NSError>* error = nullptr);

// The table in the bytes of a ".strings" file: UTF-8 (with or without a
// byte-order mark), UTF-16 with a byte-order mark, or an XML or binary
// property list whose root is a dictionary.
[[nodiscard]] std::shared_ptr<NSDictionary> dictionaryWithStringsFileData(const std::shared_ptr<NSData>& data,
                                                                          std::shared_ptr<NSError>* error = nullptr);
