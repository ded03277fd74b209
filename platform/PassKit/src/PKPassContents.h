// What a pass holds beyond its public properties: the archive it was read
// from (the library stores it as it came), the look and the fields of its
// card, and the bytes of its images (decoded when shown).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSData;
class NSDate;

struct PKPassColor {
    uint8_t red = 0, green = 0, blue = 0;
};

struct PKPassField {
    std::string key, label, value;
};

// An image file of the archive: the @2x file when there is one.
struct PKPassImage {
    std::string bytes;
    double scale = 1;
};

struct PKPassContents {
    std::shared_ptr<NSData> archive;

    std::string passTypeIdentifier, serialNumber, teamIdentifier, organizationName, description;
    std::shared_ptr<NSDate> relevantDate;
    // "boardingPass", "coupon", "eventTicket", "generic", "storeCard"; empty for none.
    std::string style;

    std::optional<PKPassColor> backgroundColor, foregroundColor, labelColor;
    std::vector<PKPassField> headerFields, primaryFields, secondaryFields, auxiliaryFields;
    std::optional<std::string> barcodeMessage;
    std::optional<PKPassImage> icon, logo, strip;
};
