// Pass archives made by the tests (and the pass archive benchmark): a ZIP
// archive written with libzip from named files, a small pass.json, a
// manifest of the files' SHA-1 and an icon.
#pragma once

#include <zip.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "CommonCrypto/CommonDigest.h"
#include "CoreGraphics/CGContext.h"
#include "Foundation/NSData.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

namespace pass_archives {

using nlohmann::json;
using Files = std::vector<std::pair<std::string, std::string>>;

// The files in a ZIP archive, compressed (deflate) or stored. A file that
// cannot be added (a name twice) is left out.
inline std::string zipOf(const Files& files, bool compressed = true) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : files) {
        zip_source_t* file = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), file, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(file);
            continue;
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    zip_close(archive);
    zip_source_open(buffer);
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    std::string out(stat.size, '\0');
    zip_source_read(buffer, out.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

inline std::string sha1Hex(const std::string& bytes) {
    unsigned char digest[CC_SHA1_DIGEST_LENGTH];
    CC_SHA1(bytes.data(), static_cast<CC_LONG>(bytes.size()), digest);
    return CCHexLowerCase(digest, sizeof digest);
}

// manifest.json of the files.
inline std::string manifestOf(const Files& files) {
    json manifest = json::object();
    for (const auto& [name, bytes] : files) manifest[name] = sha1Hex(bytes);
    return manifest.dump();
}

// A PNG of width x height points at the scale, in one colour.
inline std::string pngOf(double width, double height, double scale, double red, double green, double blue) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, scale);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), red, green, blue, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, width, height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return std::string(UIImagePNGRepresentation(image)->view());
}

inline json field(const std::string& key, const std::string& label, json value) {
    return {{"key", key}, {"label", label}, {"value", std::move(value)}};
}

// A small boarding pass of a made-up airline.
inline json boardingPassJSON(const std::string& serial = "0701234567890") {
    return {{"formatVersion", 1},
            {"passTypeIdentifier", "pass.com.quillfare.wayminder"},
            {"serialNumber", serial},
            {"teamIdentifier", "QF7TEAM"},
            {"organizationName", "Quillfare"},
            {"description", "Boarding pass QF 311 OSL-BGO"},
            {"relevantDate", "2026-05-01T09:15+02:00"},
            {"backgroundColor", "rgb(20, 40, 90)"},
            {"foregroundColor", "rgb(255,255,255)"},
            {"labelColor", "rgb(180,200,230)"},
            {"boardingPass",
             {{"transitType", "PKTransitTypeAir"},
              {"headerFields", json::array({field("gate", "Gate", "B12")})},
              {"primaryFields", json::array({field("origin", "Oslo", "OSL"), field("destination", "Bergen", "BGO")})},
              {"secondaryFields", json::array({field("passenger", "Passenger", "Kari Nordmann")})},
              {"auxiliaryFields", json::array({field("flight", "Flight", "QF 311"), field("seat", "Seat", "14C"),
                                               field("group", "Group", 2)})}}},
            {"barcode", {{"message", "M1NORDMANN/KARI QF311 OSLBGO 14C 042"}, {"format", "PKBarcodeFormatPDF417"}}}};
}

// The files of a whole pass: pass.json, icon.png and a manifest of both.
inline Files passFiles(const json& pass = boardingPassJSON()) {
    Files files{{"pass.json", pass.dump(2)}, {"icon.png", pngOf(29, 29, 1, 0.8, 0.1, 0.1)}};
    files.emplace_back("manifest.json", manifestOf(files));
    return files;
}

inline std::shared_ptr<NSData> dataOf(const std::string& bytes) { return NSData::dataWithString(bytes); }

}  // namespace pass_archives
