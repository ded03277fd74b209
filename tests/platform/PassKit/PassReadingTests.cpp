// Reading pass archives: a valid pass with its properties and card contents,
// the forms the optional keys take, and every kind of malformed archive
// refused with the pass-kit error, never a crash; the pass's URL.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "PKPassContents.h"
#include "PKPassURL.h"
#include "PassArchives.h"
#include "PassKit/PKPass.h"
#include "UIKit/UIImage.h"

namespace pass_reading_tests {

using namespace pass_archives;

// Packs hand-made files into a ZIP archive, hands its bytes to PKPass::initWithData and checks
// either the pass that comes back or the error. The function here flattens fields to
// "key:label=value", so that a whole list compares in one step. The malformed archives are data:
// withKey changes one key, refusals() gathers the cases, and one loop puts each through the same
// checks. The last test leaves archives aside and takes identifiers through PKPassURLFor and
// PKPassURLParse.
std::vector<std::string> texts(const std::vector<PKPassField>& fields) {
    std::vector<std::string> out;
    for (const auto& field : fields) out.push_back(field.key + ":" + field.label + "=" + field.value);
    return out;
}

TEST(PKPassReading, AValidPassIsReadWithItsPropertiesAndCard) {
    std::shared_ptr<NSError> error;
    auto pass = PKPass::initWithData(dataOf(zipOf(passFiles())), &error);
    // The text after << is evaluated only on failure, so the error is not dereferenced while it is
    // null.
    ASSERT_TRUE(pass) << error->description()->text();
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(pass->passTypeIdentifier()->text(), "pass.com.quillfare.wayminder");
    EXPECT_EQ(pass->serialNumber()->text(), "0701234567890");
    // No key of pass.json holds this name: it comes from the style, "boardingPass".
    EXPECT_EQ(pass->localizedName()->text(), "Boarding Pass");
    EXPECT_EQ(pass->localizedDescription()->text(), "Boarding pass QF 311 OSL-BGO");
    EXPECT_EQ(pass->organizationName()->text(), "Quillfare");
    // 09:15 at +02:00.
    ASSERT_TRUE(pass->relevantDate());
    // 07:15 UTC on 1 May 2026 lies 20574 days and 26100 seconds after the start of 1970, which
    // gives 1777619700.
    EXPECT_DOUBLE_EQ(pass->relevantDate()->timeIntervalSince1970(), 1777619700);
    ASSERT_TRUE(pass->icon());
    EXPECT_EQ(pass->icon()->size().width, 29);
    EXPECT_EQ(pass->passURL()->absoluteString()->text(), "wallet://pass/pass.com.quillfare.wayminder/0701234567890");

    const auto& card = pass->contents();
    EXPECT_EQ(card.style, "boardingPass");
    ASSERT_TRUE(card.backgroundColor && card.foregroundColor && card.labelColor);
    EXPECT_EQ((std::vector<int>{card.backgroundColor->red, card.backgroundColor->green, card.backgroundColor->blue}),
              (std::vector<int>{20, 40, 90}));
    EXPECT_EQ(card.labelColor->green, 200);
    EXPECT_EQ(texts(card.headerFields), (std::vector<std::string>{"gate:Gate=B12"}));
    EXPECT_EQ(texts(card.primaryFields), (std::vector<std::string>{"origin:Oslo=OSL", "destination:Bergen=BGO"}));
    EXPECT_EQ(texts(card.secondaryFields), (std::vector<std::string>{"passenger:Passenger=Kari Nordmann"}));
    // A number is shown as written.
    EXPECT_EQ(texts(card.auxiliaryFields),
              (std::vector<std::string>{"flight:Flight=QF 311", "seat:Seat=14C", "group:Group=2"}));
    EXPECT_EQ(card.barcodeMessage, "M1NORDMANN/KARI QF311 OSLBGO 14C 042");
}

TEST(PKPassReading, OptionalPartsMayBeMissingOrTakeTheirOtherForms) {
    // No manifest, no style, no colours, no date, no barcode, no icon; stored, not compressed.
    json bare = boardingPassJSON();
    // What remains is the format version and the five texts that refusals() shows to be required.
    for (const char* key :
         {"boardingPass", "relevantDate", "backgroundColor", "foregroundColor", "labelColor", "barcode"})
        bare.erase(key);
    auto pass = PKPass::initWithData(dataOf(zipOf({{"pass.json", bare.dump()}}, false)), nullptr);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->localizedName()->text(), "Pass");
    EXPECT_EQ(pass->relevantDate(), nullptr);
    EXPECT_EQ(pass->icon(), nullptr);
    EXPECT_FALSE(pass->contents().barcodeMessage);

    // A date in UTC with seconds, a coupon, an icon at scale 2 preferred, hashes in capitals.
    json coupon = boardingPassJSON();
    // A pass may have only one style, so the old one goes before the new one is set.
    coupon.erase("boardingPass");
    coupon["coupon"] = {{"primaryFields", json::array({field("off", "Off", "20%")})}};
    coupon["relevantDate"] = "2026-05-01T07:15:30Z";
    Files files{{"pass.json", coupon.dump()},
                {"icon.png", pngOf(29, 29, 1, 0, 0, 1)},
                {"icon@2x.png", pngOf(29, 29, 2, 0, 1, 0)},
                {"logo.png", pngOf(100, 30, 1, 1, 1, 1)}};
    json manifest = json::parse(manifestOf(files));
    for (auto& [name, hash] : manifest.items()) {
        std::string upper = hash;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        hash = upper;
    }
    // Added after the hashing, so the manifest names neither itself nor the signature; both are
    // exempt from the rule that it must name the files in the archive.
    files.emplace_back("manifest.json", manifest.dump());
    files.emplace_back("signature", "not checked");
    pass = PKPass::initWithData(dataOf(zipOf(files)), nullptr);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->localizedName()->text(), "Coupon");
    EXPECT_DOUBLE_EQ(pass->relevantDate()->timeIntervalSince1970(), 1777619730);
    ASSERT_TRUE(pass->icon());
    // The icon at scale 2 is 58 pixels wide, which is still 29 points, so the scale and not the
    // width shows which icon was picked.
    EXPECT_EQ(pass->icon()->scale(), 2);
    EXPECT_EQ(pass->icon()->size().width, 29);
    EXPECT_TRUE(pass->contents().logo);
    EXPECT_EQ(texts(pass->contents().primaryFields), (std::vector<std::string>{"off:Off=20%"}));
}

// pass.json with one key changed (null: removed), in an archive with a correct manifest.
std::string withKey(const std::string& key, const json& value) {
    // passFiles hashes the JSON after the change, so the manifest still fits and the key alone can
    // cause the refusal.
    json pass = boardingPassJSON();
    if (value.is_null())
        pass.erase(key);
    else
        pass[key] = value;
    return zipOf(passFiles(pass));
}

// One malformed input: "what" labels it in the test output, "archive" holds the raw bytes, which
// need not be a ZIP at all, and "reason" ties the refusal to the intended check.
struct Refusal {
    std::string what;
    std::string archive;
    std::string reason;  // part of the error's debug description
};

// The reason given with a case must match the check meant to refuse it, so a case keeps clear of
// faults that another check would report first.
std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    const std::string valid = zipOf(passFiles());
    cases.push_back({"empty input", "", "empty"});
    cases.push_back({"text", "This is not a pass.", "not a ZIP archive"});
    // A ZIP keeps its central directory at the end, so the first half has none and cannot be
    // opened.
    cases.push_back({"a zip cut in half", valid.substr(0, valid.size() / 2), "not a ZIP archive"});
    {
        // Without a manifest: a byte of the deflated icon changed, so that its
        // data no longer inflates or no longer has its CRC-32.
        Files files = passFiles();
        std::string archive = zipOf({files[0], files[1]});
        // The first match is the name in the local header, which stands before the data; 8 steps
        // over the name and 40 more lands in the deflated bytes.
        const auto at = archive.find("icon.png") + 8 + 40;
        // XOR with a value other than zero changes the byte whatever it was.
        archive[at] = static_cast<char>(archive[at] ^ 0x55);
        cases.push_back({"a damaged file", archive, "icon.png"});
        // Bytes deflate cannot shrink go into the deflated data as they are:
        // changed there, they still inflate, and only the CRC-32 tells.
        std::mt19937 random(7);
        std::string noise(4000, '\0');
        for (auto& byte : noise) byte = static_cast<char>(random());
        archive = zipOf({files[0], {"strip.png", noise}});
        // 9 steps over the name, and 2000 more lands near the middle of the 4000 bytes, well away
        // from both ends of the deflated data.
        archive[archive.find("strip.png") + 9 + 2000] ^= 0x55;
        cases.push_back({"a changed byte that still inflates", archive, "the CRC-32 of \"strip.png\""});
    }
    cases.push_back({"no pass.json", zipOf({{"icon.png", pngOf(29, 29, 1, 1, 0, 0)}}), "no pass.json"});
    cases.push_back({"pass.json no JSON", zipOf({{"pass.json", "{\"formatVersion\": 1,"}}), "not a JSON object"});
    cases.push_back({"pass.json an array", zipOf({{"pass.json", "[1]"}}), "not a JSON object"});
    cases.push_back({"pass.json not UTF-8", zipOf({{"pass.json", "{\"description\": \"\xff\"}"}}), "not a JSON"});
    cases.push_back({"format version 2", withKey("formatVersion", 2), "formatVersion"});
    cases.push_back({"format version as text", withKey("formatVersion", "1"), "formatVersion"});
    cases.push_back({"no format version", withKey("formatVersion", nullptr), "formatVersion"});
    for (const char* key :
         {"passTypeIdentifier", "serialNumber", "teamIdentifier", "organizationName", "description"}) {
        // Missing, empty and of the wrong type are three ways to fail, for each of the five
        // required texts: 15 cases.
        cases.push_back({std::string("no ") + key, withKey(key, nullptr), key});
        cases.push_back({std::string("empty ") + key, withKey(key, ""), key});
        cases.push_back({std::string("numeric ") + key, withKey(key, 42), key});
    }
    {
        Files files = passFiles();
        files[1].second = pngOf(29, 29, 1, 0, 0, 0);  // the icon replaced after the manifest was made
        cases.push_back({"hash mismatch", zipOf(files), "SHA-1 of \"icon.png\""});
    }
    {
        Files files = passFiles();
        files.emplace_back("strip.png", pngOf(10, 10, 1, 0, 0, 0));
        cases.push_back({"a file the manifest does not name", zipOf(files), "does not name \"strip.png\""});
    }
    {
        Files files = passFiles();
        // Index 1 is icon.png in the order of passFiles; the manifest still lists it.
        files.erase(files.begin() + 1);
        cases.push_back({"a file of the manifest missing", zipOf(files), "\"icon.png\" of manifest.json"});
    }
    cases.push_back({"manifest no object", zipOf({passFiles()[0], {"manifest.json", "[]"}}), "manifest.json"});
    cases.push_back({"colour out of range", withKey("backgroundColor", "rgb(300, 0, 0)"), "backgroundColor"});
    cases.push_back({"colour in hex", withKey("foregroundColor", "#ffffff"), "foregroundColor"});
    cases.push_back({"colour cut short", withKey("labelColor", "rgb(1,2"), "labelColor"});
    cases.push_back({"date without time", withKey("relevantDate", "2026-05-01"), "relevantDate"});
    cases.push_back({"date without zone", withKey("relevantDate", "2026-05-01T10:00"), "relevantDate"});
    // 2026 is no leap year, so it has no 29 February.
    cases.push_back({"no such day", withKey("relevantDate", "2026-02-29T10:00Z"), "relevantDate"});
    {
        json pass = boardingPassJSON();
        pass["boardingPass"]["auxiliaryFields"] = json::array({{{"key", "seat"}, {"label", "Seat"}}});
        cases.push_back({"a field without value", zipOf(passFiles(pass)), "auxiliaryFields"});
        pass = boardingPassJSON();
        pass["boardingPass"]["headerFields"] = "B12";
        cases.push_back({"fields no list", zipOf(passFiles(pass)), "headerFields"});
        pass = boardingPassJSON();
        // Even an empty object counts as a second style beside boardingPass.
        pass["generic"] = json::object();
        cases.push_back({"two styles", zipOf(passFiles(pass)), "more than one style"});
    }
    cases.push_back({"barcode without message", withKey("barcode", {{"format", "PKBarcodeFormatQR"}}), "barcode"});
    {
        // Written under another name of the same length, then renamed in the archive's headers.
        const Files files = passFiles();
        // zipOf leaves out a name it is given twice, so the double has to be made by renaming.
        std::string archive = zipOf({files[0], {"pass.jsoX", "{}"}});
        // The name stands in the local header and again in the central directory, and both have to
        // change. The new name has the same 9 characters, so no offset in the archive moves.
        for (auto at = archive.find("pass.jsoX"); at != std::string::npos; at = archive.find("pass.jsoX", at))
            archive.replace(at, 9, "pass.json");
        cases.push_back({"a name twice", archive, "not a ZIP archive"});
    }
    return cases;
}

TEST(PKPassReading, MalformedArchivesFailWithTheInvalidDataError) {
    for (const auto& refusal : refusals()) {
        SCOPED_TRACE(refusal.what);
        std::shared_ptr<NSError> error;
        EXPECT_EQ(PKPass::initWithData(dataOf(refusal.archive), &error), nullptr);
        // ASSERT ends the test here, as the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "PKPassKitErrorDomain");
        EXPECT_EQ(error->code(), PKInvalidDataError);
        const auto detail = as<NSString>(error->userInfo()->objectForKey(std::string_view("NSDebugDescription")));
        ASSERT_TRUE(detail);
        EXPECT_NE(detail->text().find(refusal.reason), std::string::npos) << detail->text();
    }
    std::shared_ptr<NSError> error;
    EXPECT_EQ(PKPass::initWithData(nullptr, &error), nullptr);
    EXPECT_EQ(error->code(), PKInvalidDataError);
    // Without a place for the error the answer is still nil.
    EXPECT_EQ(PKPass::initWithData(dataOf("PK\x03\x04"), nullptr), nullptr);
}

TEST(PKPassReading, AnArchiveThatUnpacksToMoreThanTheLimitIsRefusedBeforeItIsUnpacked) {
    // 32 MiB is 33554432 bytes, and this is one byte more. Zeros deflate to very little, so the
    // archive itself stays small and only the unpacked size is large.
    const std::string zeros((32u << 20) + 1, '\0');
    std::shared_ptr<NSError> error;
    EXPECT_EQ(PKPass::initWithData(dataOf(zipOf({passFiles()[0], {"strip.png", zeros}})), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PKInvalidDataError);
}

TEST(PKPassURL, IdentifiersAreEscapedAndReadBack) {
    // The second pair has characters with a meaning in URLs: its "/" must not split the serial
    // number in two, and its "%20" must come back as those three characters, not as a space. The
    // third has a letter outside ASCII, and dots that must not be resolved as a path.
    for (const auto& [type, serial] : std::vector<std::pair<std::string, std::string>>{
             {"pass.com.quillfare.wayminder", "0701234567890"}, {"pass.a+b", "A/B C%20+?#"}, {"pass.ø", "../.."}}) {
        SCOPED_TRACE(serial);
        const auto url = PKPassURLFor(type, serial);
        ASSERT_TRUE(url);
        const auto parsed = PKPassURLParse(*url);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->first, type);
        EXPECT_EQ(parsed->second, serial);
    }
    for (const char* text : {"wallet://pass/onlyone", "wallet://pass/a/b/c", "wallet://pass//b", "wallet://pass/a/",
                             "wallet://other/a/b", "http://pass/a/b", "wallet://pass/a/%zz", "wallet://pass/a/b?x=1"}) {
        SCOPED_TRACE(text);
        const auto url = NSURL::URLWithString(text);
        // If URLWithString already gives null for one of these texts, there is nothing left to
        // parse and the text counts as refused.
        if (url) {
            EXPECT_FALSE(PKPassURLParse(*url));
        }
    }
}

}  // namespace pass_reading_tests
