/*
 * Turns property list objects into XML or binary data and back. Writing picks the writer by the
 * requested format, while reading finds the format from the bytes: first the bplist prefix, then a
 * UTF-16 byte-order mark, then a '<' as the first character after white space. UTF-16 text becomes
 * UTF-8 before the XML reader sees it. The readers and writers report trouble as a detail string,
 * which is wrapped here in an NSError.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSString.h"
#include "NSPropertyListInternal.h"
#include "NSTextCoding.h"

std::shared_ptr<NSString> NSPropertyListUID::description() const {
    return NSStr("<CF$UID " + std::to_string(value_) + ">");
}

namespace {

std::shared_ptr<NSError> readError(const std::string& detail) {
    return NSDataFormatError(NSPropertyListReadCorruptError, false, detail);
}
std::shared_ptr<NSError> writeError(const std::string& detail) {
    return NSDataFormatError(NSPropertyListWriteInvalidError, true, detail);
}

// UTF-16 text with a byte-order mark, as UTF-8.
bool utf16ToUTF8(const uint8_t* bytes, std::size_t length, std::string& out) {
    // Two bytes are needed for the mark, and an odd length would leave half a code unit at the
    // end.
    if (length < 2 || length % 2) return false;
    // A mark other than FF FE counts as big-endian; the caller has already made sure that one of
    // the two marks is there.
    bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    std::u16string units;
    // The mark is not counted: 10 bytes give 4 units. The length check above keeps this from
    // wrapping below zero.
    units.reserve(length / 2 - 1);
    for (std::size_t i = 2; i + 1 < length; i += 2) {
        units.push_back(
            static_cast<char16_t>(little ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1])));
    }
    out = NSTextCoding::utf8FromUTF16(units.data(), units.size());
    return true;
}

}  // namespace

std::shared_ptr<NSData> NSPropertyListSerialization::dataWithPropertyList(const id& plist, NSPropertyListFormat format,
                                                                          NSPropertyListWriteOptions,
                                                                          std::shared_ptr<NSError>* error) {
    if (!plist) {
        NSSetError(error, writeError("property list is nil"));
        return nullptr;
    }
    if (format == NSPropertyListXMLFormat_v1_0) {
        std::string out, detail;
        if (!NSPropertyListInternal::writeXML(plist, out, detail)) {
            NSSetError(error, writeError("Property list invalid for format: 100 (" + detail + ")"));
            return nullptr;
        }
        return NSData::dataWithString(out);
    }
    if (format == NSPropertyListBinaryFormat_v1_0) {
        std::vector<uint8_t> out;
        std::string detail;
        if (!NSPropertyListInternal::writeBinary(plist, out, detail)) {
            NSSetError(error, writeError("Property list invalid for format: 200 (" + detail + ")"));
            return nullptr;
        }
        return std::make_shared<NSData>(std::move(out));
    }
    // Reached for a format that is neither XML nor binary.
    NSSetError(error, writeError("Property list format " + std::to_string(static_cast<unsigned long>(format)) +
                                 " cannot be written"));
    return nullptr;
}

id NSPropertyListSerialization::propertyListWithData(const std::shared_ptr<NSData>& data,
                                                     NSPropertyListReadOptions options, NSPropertyListFormat* format,
                                                     std::shared_ptr<NSError>* error) {
    // Sets the error and yields null, so that a failing branch can do both in one return
    // statement.
    auto failure = [&](const std::string& detail) -> id {
        NSSetError(error, readError(detail));
        return nullptr;
    };
    if (!data || data->length() == 0) return failure("Cannot parse a NULL or zero-length data");
    const uint8_t* bytes = data->bytes();
    const std::size_t length = data->length();
    // The length test comes first so that memcmp stays inside the data.
    if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
        std::string detail;
        id result = NSPropertyListInternal::readBinary(bytes, length, options, detail);
        if (!result) return failure("Binary property list: " + detail);
        // The caller's format is written on success alone; after a failure it keeps its old value.
        if (format) *format = NSPropertyListBinaryFormat_v1_0;
        return result;
    }
    std::string converted;
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    // Neither FF nor FE can occur in UTF-8, so this test cannot mistake UTF-8 text for UTF-16.
    if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        if (!utf16ToUTF8(bytes, length, converted)) return failure("UTF-16 text with an odd number of bytes");
        // From here text views converted, which is declared outside this block because it has to
        // live until readXML returns.
        text = converted;
    }
    std::size_t first = text.find_first_not_of(" \t\r\n");
    // The UTF-8 mark is not white space, so the search above would stop on it; this one starts
    // behind it. The mark stays in text, and the reader steps over it itself.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") first = text.find_first_not_of(" \t\r\n", 3);
    if (first == std::string_view::npos || text[first] != '<') return failure("Not an XML or binary property list");
    std::string detail;
    id result = NSPropertyListInternal::readXML(text, options, detail);
    if (!result) return failure("XML property list: " + detail);
    if (format) *format = NSPropertyListXMLFormat_v1_0;
    return result;
}

bool NSPropertyListSerialization::propertyListIsValidForFormat(const id& plist, NSPropertyListFormat format) {
    // Validity is tested by a full write whose data is thrown away, so it costs as much as
    // writing. A null plist gives false.
    return dataWithPropertyList(plist, format, 0, nullptr) != nullptr;
}
