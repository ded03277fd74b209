// Property lists: trees of strings, numbers, dates, data, arrays and
// dictionaries with string keys, read from and written to the XML form
// (format 100) and the binary "bplist00" form (format 200).
#pragma once

#include <memory>

#include "Foundation/NSForward.h"

class NSData;
class NSError;

enum NSPropertyListFormat : unsigned long {
    NSPropertyListOpenStepFormat = 1,
    NSPropertyListXMLFormat_v1_0 = 100,
    NSPropertyListBinaryFormat_v1_0 = 200,
};

// Read options: which parts of the tree come back mutable.
enum NSPropertyListMutabilityOptions : unsigned long {
    NSPropertyListImmutable = 0,
    NSPropertyListMutableContainers = 1,
    // Containers and leaves: strings come back as NSMutableString and data as
    // NSMutableData, each one its own object; dictionary keys stay immutable.
    NSPropertyListMutableContainersAndLeaves = 2,
};
using NSPropertyListReadOptions = unsigned long;
using NSPropertyListWriteOptions = unsigned long;

// Error codes in NSCocoaErrorDomain.
constexpr long NSPropertyListReadCorruptError = 3840;
constexpr long NSPropertyListWriteInvalidError = 3851;

class NSPropertyListSerialization {
public:
    // The encoded list, or nil and an error (code 3851) when the tree holds
    // something the format cannot carry, a cycle, or is nested too deeply.
    // The XML and binary formats can be written; the OpenStep format cannot.
    [[nodiscard]] static std::shared_ptr<NSData> dataWithPropertyList(const id& plist, NSPropertyListFormat format,
                                                                      NSPropertyListWriteOptions options,
                                                                      std::shared_ptr<NSError>* error = nullptr);

    // Reads either format (detected from the bytes) and stores the format found
    // in *format. Malformed input gives nil and an error (code 3840).
    [[nodiscard]] static id propertyListWithData(const std::shared_ptr<NSData>& data, NSPropertyListReadOptions options,
                                                 NSPropertyListFormat* format = nullptr,
                                                 std::shared_ptr<NSError>* error = nullptr);

    // True when dataWithPropertyList would succeed for this tree and format.
    static bool propertyListIsValidForFormat(const id& plist, NSPropertyListFormat format);
};
