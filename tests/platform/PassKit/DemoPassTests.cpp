// A boarding pass as the demo apps API serves it to a checked-in traveller
// (a stored ZIP archive with a manifest and a signature) is read with its
// fields, its barcode's boarding data and its date.
#include <gtest/gtest.h>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "PKPassContents.h"
#include "PassKit/PKPass.h"
#include "UIKit/UIImage.h"
#include "tools/DemoBackend/DemoClient.h"

namespace demo_pass_tests {

using nlohmann::json;

const auto kNow = *demoInstantNamed("2026-05-01T10:00:00Z");

TEST(PKPassDemo, TheDemoBackendsBoardingPassIsReadWithItsFields) {
    DemoBackend backend({.now = kNow});
    DemoDevice phone(backend, "phone-1");
    const json booking = phone.post("V1/Travel/Booking", {{"pnr", "WMCI03"}})["booking"][0];
    json segment;
    for (const auto& slice : booking["SliceList"])
        for (const auto& candidate : slice["SegmentList"])
            if (candidate["LegRef"] == 1 && candidate["PaxRef"] == 1) segment = candidate;
    ASSERT_TRUE(segment.is_object()) << booking.dump();
    auto answer = phone.getRaw(segment["PassbookUrl"]);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);

    std::shared_ptr<NSError> error;
    auto pass = PKPass::initWithData(NSData::dataWithString(answer->body), &error);
    ASSERT_TRUE(pass) << error->description()->text();
    EXPECT_EQ(pass->passTypeIdentifier()->text(), "pass.com.quillfare.wayminder");
    EXPECT_EQ(pass->serialNumber()->text(), segment["TicketNumber"].get<std::string>());
    EXPECT_EQ(pass->localizedName()->text(), "Boarding Pass");
    EXPECT_EQ(pass->localizedDescription()->text().rfind("Boarding pass ", 0), 0u);
    EXPECT_FALSE(pass->organizationName()->text().empty());
    EXPECT_TRUE(pass->icon());
    EXPECT_EQ(pass->passURL()->absoluteString()->text(),
              "wallet://pass/pass.com.quillfare.wayminder/" + segment["TicketNumber"].get<std::string>());

    const auto& card = pass->contents();
    ASSERT_TRUE(card.backgroundColor);
    EXPECT_EQ(card.backgroundColor->blue, 90);
    ASSERT_EQ(card.primaryFields.size(), 2u);
    EXPECT_EQ(card.primaryFields[0].key, "origin");
    EXPECT_EQ(card.primaryFields[1].key, "destination");
    ASSERT_EQ(card.headerFields.size(), 1u);
    EXPECT_EQ(card.headerFields[0].label, "Gate");
    EXPECT_EQ(card.auxiliaryFields.size(), 4u);
    ASSERT_TRUE(card.barcodeMessage);
    EXPECT_EQ(*card.barcodeMessage, "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 121Y012A0012 100");
    // The departure in 3 h, read with its zone.
    ASSERT_TRUE(pass->relevantDate());
    EXPECT_EQ(pass->relevantDate()->timeIntervalSince1970(),
              std::chrono::duration<double>((kNow + std::chrono::hours(3)).time_since_epoch()).count());

    // The same archive with one byte of pass.json changed no longer matches its manifest.
    std::string damaged = answer->body;
    const auto at = damaged.find("\"formatVersion\"");
    ASSERT_NE(at, std::string::npos);
    damaged[at + 1] = 'F';
    EXPECT_EQ(PKPass::initWithData(NSData::dataWithString(damaged), &error), nullptr);
    EXPECT_EQ(error->code(), PKInvalidDataError);
}

}  // namespace demo_pass_tests
