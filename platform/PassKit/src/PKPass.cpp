/*
 * Turns the bytes of a pass archive into a PKPass or refuses them with an NSError. read unpacks
 * the archive, has checkFiles compare the files with their checksums, and only then parses
 * pass.json into a PKPassContents. The helpers report a fault by throwing Invalid, which
 * initWithData catches and turns into the error, so a pass is either complete or not created. The
 * accessors afterwards just read contents_.
 */
#include "PassKit/PKPass.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

#include "CommonCrypto/CommonDigest.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "PKPassArchive.h"
#include "PKPassContents.h"
#include "PKPassURL.h"
#include "UIKit/UIImage.h"

namespace {

using nlohmann::json;

// A reason the pass is refused.
struct Invalid {
    std::string detail;
};

// Returns a pointer into the object, valid only while that object lives and is unchanged, or null
// when the key is absent. A key whose value is JSON null still counts as present, so the callers'
// type checks refuse it.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string requiredText(const json& pass, const char* key) {
    const json* value = member(pass, key);
    if (!value) throw Invalid{"pass.json has no \"" + std::string(key) + "\""};
    // An empty string is refused like a value of another type, so the identifiers and names taken
    // from here have at least one character.
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        throw Invalid{"\"" + std::string(key) + "\" is not a text"};
    return value->get<std::string>();
}

// "rgb(r, g, b)", each 0 to 255, spaces allowed around the numbers.
std::optional<PKPassColor> color(const json& pass, const char* key) {
    const json* value = member(pass, key);
    // An absent colour is allowed and stays unset; a present but malformed one refuses the whole
    // pass.
    if (!value) return std::nullopt;
    const Invalid wrong{"\"" + std::string(key) + "\" is not a colour rgb(r, g, b)"};
    if (!value->is_string()) throw wrong;
    const std::string& text = value->get_ref<const std::string&>();
    // The three lambdas below share this read position, so the order in which they are called is
    // the grammar.
    std::size_t at = 0;
    auto skipSpaces = [&] {
        while (at < text.size() && text[at] == ' ') ++at;
    };
    auto expect = [&](char c) {
        skipSpaces();
        if (at >= text.size() || text[at] != c) throw wrong;
        ++at;
    };
    auto component = [&] {
        skipSpaces();
        unsigned number = 0;
        std::size_t digits = 0;
        // Stopping after four digits keeps number at 9999 or less, so it cannot overflow before
        // the range test. "256" and "1000" fail that test; in "00255" the fifth digit is left over
        // and fails the next expect.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 4) {
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
            ++digits;
        }
        if (digits == 0 || number > 255) throw wrong;
        return static_cast<uint8_t>(number);
    };
    // Nothing may stand before "rgb", but expect skips spaces before the bracket: "rgb (1, 2, 3)"
    // passes, while "rgba(1, 2, 3)" fails at the "a".
    if (text.compare(0, 3, "rgb") != 0) throw wrong;
    at = 3;
    expect('(');
    PKPassColor parsed;
    parsed.red = component();
    expect(',');
    parsed.green = component();
    expect(',');
    parsed.blue = component();
    expect(')');
    skipSpaces();
    // Text after the closing bracket, other than spaces, is refused.
    if (at != text.size()) throw wrong;
    return parsed;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long daysFromCivil(long year, unsigned month, unsigned day) {
    // Years are counted from 1 March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before: 1970-01-01 is worked out in year 1969.
    year -= month <= 2;
    // Division truncates towards zero, so negative years are shifted to round down. January of
    // year 0 becomes year -1, era -1, year 399 of that era.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 61 for May. Adding -3 relies on unsigned wrap-around, which gives the right
    // small number from March on.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01: era 4 gives
    // 584388, day 135080 of the era brings it to 719468, and the result is 0.
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

// "YYYY-MM-DDTHH:MM[:SS](Z|+HH:MM|-HH:MM)".
std::shared_ptr<NSDate> relevantDate(const json& pass) {
    const json* value = member(pass, "relevantDate");
    if (!value) return nullptr;
    const Invalid wrong{"\"relevantDate\" is not a date with a time and a zone"};
    if (!value->is_string()) throw wrong;
    const std::string& text = value->get_ref<const std::string&>();
    std::size_t at = 0;
    // Reads exactly the given number of digits; a sign, a space or a shorter number is refused.
    auto number = [&](std::size_t digits) {
        long result = 0;
        for (std::size_t i = 0; i < digits; ++i, ++at) {
            if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) throw wrong;
            result = result * 10 + (text[at] - '0');
        }
        return result;
    };
    auto expect = [&](char c) {
        if (at >= text.size() || text[at] != c) throw wrong;
        ++at;
    };
    const long year = number(4);
    expect('-');
    const long month = number(2);
    expect('-');
    const long day = number(2);
    expect('T');
    const long hour = number(2);
    expect(':');
    const long minute = number(2);
    long second = 0;
    // Seconds may be left out and count as 0. Fractions are not accepted: in "12:00:00.5Z" the
    // zone is looked for at the point and the date is refused.
    if (at < text.size() && text[at] == ':') {
        ++at;
        second = number(2);
    }
    long offset = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        // The zone is required, since without it the text would not fix a moment in time.
        const long sign = text[at++] == '+' ? 1 : -1;
        const long hours = number(2);
        expect(':');
        const long minutes = number(2);
        if (hours > 23 || minutes > 59) throw wrong;
        offset = sign * (hours * 3600 + minutes * 60);
    } else {
        throw wrong;
    }
    // February has 29 days here; the leap year test below takes that day away from common years.
    static constexpr unsigned kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order of the tests matters: the month has to be known to lie in 1 to 12 before it
    // indexes the table.
    if (at != text.size() || month < 1 || month > 12 || day < 1 || day > static_cast<long>(kDaysInMonth[month - 1]) ||
        hour > 23 || minute > 59 || second > 59)
        throw wrong;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) throw wrong;
    const long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because the text gives local time. "1970-01-02T01:30+02:00" is
    // 86400 + 5400 - 7200 = 84600, which is 23:30 UTC on 1 January.
    const double unix = static_cast<double>(days) * 86400 + static_cast<double>(hour * 3600 + minute * 60 + second) -
                        static_cast<double>(offset);
    return NSDate::dateWithTimeIntervalSince1970(unix);
}

// An absent list gives no fields, while a single malformed entry refuses the pass. The label is
// optional and becomes empty text; a value that is a number is kept as its JSON text, so 42
// becomes "42".
std::vector<PKPassField> fields(const json& style, const char* key) {
    std::vector<PKPassField> list;
    const json* value = member(style, key);
    if (!value) return list;
    const Invalid wrong{"\"" + std::string(key) + "\" is not a list of fields with a key and a value"};
    if (!value->is_array()) throw wrong;
    for (const auto& entry : *value) {
        if (!entry.is_object()) throw wrong;
        const json* fieldKey = member(entry, "key");
        const json* label = member(entry, "label");
        const json* fieldValue = member(entry, "value");
        if (!fieldKey || !fieldKey->is_string() || (label && !label->is_string()) || !fieldValue ||
            !(fieldValue->is_string() || fieldValue->is_number()))
            throw wrong;
        list.push_back({fieldKey->get<std::string>(), label ? label->get<std::string>() : std::string(),
                        fieldValue->is_string() ? fieldValue->get<std::string>() : fieldValue->dump()});
    }
    return list;
}

// Expects contents.style to be empty on entry, as it doubles as the mark that a style was already
// found. A pass without any of these keys is accepted, with an empty style and no fields.
void readStyle(const json& pass, PKPassContents& contents) {
    for (const char* style : {"boardingPass", "coupon", "eventTicket", "generic", "storeCard"}) {
        const json* value = member(pass, style);
        if (!value) continue;
        if (!contents.style.empty()) throw Invalid{"pass.json has more than one style"};
        if (!value->is_object()) throw Invalid{"\"" + std::string(style) + "\" is not an object"};
        contents.style = style;
        contents.headerFields = fields(*value, "headerFields");
        contents.primaryFields = fields(*value, "primaryFields");
        contents.secondaryFields = fields(*value, "secondaryFields");
        contents.auxiliaryFields = fields(*value, "auxiliaryFields");
    }
}

// With a manifest, every file but the manifest and the signature must have
// the SHA-1 it gives; the CRC-32 of the archive is compared for those two,
// and for every file of an archive without a manifest.
void checkFiles(const PKPassArchiveFiles& files) {
    const auto found = files.find("manifest.json");
    if (found == files.end()) {
        for (const auto& [name, file] : files)
            if (!PKPassChecksumMatches(file)) throw Invalid{"the CRC-32 of \"" + name + "\" does not match"};
        return;
    }
    for (const char* name : {"manifest.json", "signature"})
        if (const auto file = files.find(name); file != files.end() && !PKPassChecksumMatches(file->second))
            throw Invalid{"the CRC-32 of \"" + std::string(name) + "\" does not match"};
    // Parsing without exceptions gives a discarded value for malformed text; that is no object
    // either, so the one test below covers both cases.
    const json manifest = json::parse(found->second.bytes, nullptr, false);
    if (!manifest.is_object()) throw Invalid{"manifest.json is not a JSON object"};
    // All hashes are checked to be strings first, because get<std::string>() further down would
    // otherwise throw a JSON exception, which initWithData does not catch.
    for (const auto& [name, hash] : manifest.items())
        if (!hash.is_string()) throw Invalid{"manifest.json gives no hash for \"" + name + "\""};
    for (const auto& [name, file] : files) {
        if (name == "manifest.json" || name == "signature") continue;

        const json* hash = member(manifest, name.c_str());
        if (!hash) throw Invalid{"manifest.json does not name \"" + name + "\""};
        unsigned char digest[CC_SHA1_DIGEST_LENGTH];
        CC_SHA1(file.bytes.data(), static_cast<CC_LONG>(file.bytes.size()), digest);
        // The digest is written in lower case, so the manifest's hash is lowered too and may use
        // either case.
        if (PKPassLowercased(hash->get<std::string>()) != CCHexLowerCase(digest, sizeof digest))
            throw Invalid{"the SHA-1 of \"" + name + "\" does not match manifest.json"};
    }
    // The loop above finds files that the manifest does not name; this one finds names that the
    // archive does not hold.
    for (const auto& [name, hash] : manifest.items())
        if (!files.contains(name)) throw Invalid{"\"" + name + "\" of manifest.json is not in the archive"};
}

// Prefers the double-resolution file and falls back to the plain one; having neither is no error.
// The bytes are moved out of the map, so this must come after checkFiles and only once for each
// name.
std::optional<PKPassImage> image(PKPassArchiveFiles& files, const std::string& name) {
    if (auto found = files.find(name + "@2x.png"); found != files.end())
        return PKPassImage{std::move(found->second.bytes), 2};
    if (auto found = files.find(name + ".png"); found != files.end())
        return PKPassImage{std::move(found->second.bytes), 1};
    return std::nullopt;
}

std::unique_ptr<PKPassContents> read(const std::shared_ptr<NSData>& data) {
    if (!data) throw Invalid{"no data"};
    std::string fault;
    auto files = PKPassReadArchive(data->bytes(), data->length(), &fault);
    if (!files) throw Invalid{fault};
    checkFiles(*files);
    const auto passFile = files->find("pass.json");
    if (passFile == files->end()) throw Invalid{"the archive has no pass.json"};
    const json pass = json::parse(passFile->second.bytes, nullptr, false);
    if (!pass.is_object()) throw Invalid{"pass.json is not a JSON object"};
    const json* version = member(pass, "formatVersion");
    // The type is tested as well as the value, because the JSON library compares 1.0 equal to 1; a
    // version written as 1.0 is refused.
    if (!version || !version->is_number_integer() || *version != 1) throw Invalid{"\"formatVersion\" is not 1"};

    auto contents = std::make_unique<PKPassContents>();
    contents->archive = data;
    contents->passTypeIdentifier = requiredText(pass, "passTypeIdentifier");
    contents->serialNumber = requiredText(pass, "serialNumber");
    contents->teamIdentifier = requiredText(pass, "teamIdentifier");
    contents->organizationName = requiredText(pass, "organizationName");
    contents->description = requiredText(pass, "description");
    contents->relevantDate = relevantDate(pass);
    contents->backgroundColor = color(pass, "backgroundColor");
    contents->foregroundColor = color(pass, "foregroundColor");
    contents->labelColor = color(pass, "labelColor");
    readStyle(pass, *contents);
    // The barcode is optional, but one that is present needs a message. Unlike the required texts,
    // the message may be empty.
    if (const json* barcode = member(pass, "barcode")) {
        const json* message = barcode->is_object() ? member(*barcode, "message") : nullptr;
        if (!message || !message->is_string()) throw Invalid{"\"barcode\" has no message"};
        contents->barcodeMessage = message->get<std::string>();
    }
    contents->icon = image(*files, "icon");
    contents->logo = image(*files, "logo");
    contents->strip = image(*files, "strip");
    return contents;
}

}  // namespace

std::shared_ptr<PKPass> PKPass::initWithData(const std::shared_ptr<NSData>& data, std::shared_ptr<NSError>* error) {
    try {
        return std::make_shared<PKPass>(Private{}, read(data));
    } catch (const Invalid& invalid) {
        // The description stays general, and the precise reason goes into NSDebugDescription.
        NSSetError(error,
                   NSError::errorWithDomain(PKPassKitErrorDomain, PKInvalidDataError,
                                            NSDictionary::dictionaryWithPairs(
                                                {{NSStr(NSLocalizedDescriptionKey), NSStr("The pass is invalid.")},
                                                 {NSStr("NSDebugDescription"), NSStr(invalid.detail)}})));
        return nullptr;
    }
}

PKPass::PKPass(Private, std::unique_ptr<PKPassContents> contents) : contents_(std::move(contents)) {}

// Deleting through the unique_ptr needs the full type of PKPassContents, which is included here.
PKPass::~PKPass() = default;

std::shared_ptr<NSString> PKPass::passTypeIdentifier() const { return NSStr(contents_->passTypeIdentifier); }

std::shared_ptr<NSString> PKPass::serialNumber() const { return NSStr(contents_->serialNumber); }

std::shared_ptr<NSURL> PKPass::passURL() const {
    return PKPassURLFor(contents_->passTypeIdentifier, contents_->serialNumber);
}

// Both "generic" and a pass without a style fall through to "Pass".
std::shared_ptr<NSString> PKPass::localizedName() const {
    const std::string& style = contents_->style;
    if (style == "boardingPass") return NSStr("Boarding Pass");
    if (style == "coupon") return NSStr("Coupon");
    if (style == "eventTicket") return NSStr("Event Ticket");
    if (style == "storeCard") return NSStr("Store Card");
    return NSStr("Pass");
}

std::shared_ptr<NSString> PKPass::localizedDescription() const { return NSStr(contents_->description); }

std::shared_ptr<NSString> PKPass::organizationName() const { return NSStr(contents_->organizationName); }

std::shared_ptr<NSDate> PKPass::relevantDate() const { return contents_->relevantDate; }

// Null when the archive had no icon. The scale goes along with the bytes, so that a
// double-resolution file is measured in points, not pixels.
std::shared_ptr<UIImage> PKPass::icon() const {
    if (!contents_->icon) return nullptr;
    return UIImage::imageWithData(NSData::dataWithString(contents_->icon->bytes), contents_->icon->scale);
}
