// The boarding-pass barcodes of the demo apps API: the 60 characters of
// boarding data field by field, the letters names are written in, the PDF417
// symbol libzint draws for them, and the symbols the Files endpoint serves,
// read back with zxing-cpp as a gate's scanner would read them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BarcodeReading.h"
#include "DemoBarcode.h"
#include "DemoBarcodeTable.h"
#include "DemoBoardingPass.h"
#include "DemoClient.h"

namespace demo_barcode_tests {

using barcode_reading::pdf417Text;
using barcode_reading::pdf417TextOfPNG;
using barcode_reading::pixelsOfPNG;

DemoBoardingData adaOnWM603() {
    return {.lastName = "Nordvik",
            .firstName = "Ada",
            .reference = "WMCI03",
            .origin = "OSL",
            .destination = "BGO",
            .flightCode = "WM603",
            .departureLocal = "2026-05-01T140000",
            .checkedIn = true,
            .seatNumber = "12A",
            .sequenceNumber = "AB-012"};
}

TEST(BoardingPassMessage, FieldsStandWhereTheStandardPlacesThem) {
    auto changed = [](auto change) {
        DemoBoardingData data = adaOnWM603();
        change(data);
        return data;
    };
    struct Case {
        const char* name;
        DemoBoardingData data;
        std::string message;
    } cases[] = {
        {"checked in", adaOnWM603(), "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 121Y012A0012 100"},
        {"not checked in: no seat, no sequence, status 0", changed([](DemoBoardingData& d) { d.checkedIn = false; }),
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 121Y         000"},
        {"letters beyond A to Z", changed([](DemoBoardingData& d) { d.lastName = "Ødegård", d.firstName = "Åse"; }),
         "M1ODEGARD/ASE         EWMCI03 OSLBGOWM 0603 121Y012A0012 100"},
        {"a name of 25 letters is cut to 20",
         changed([](DemoBoardingData& d) { d.lastName = "Vandenberghe", d.firstName = "Maximiliana"; }),
         "M1VANDENBERGHE/MAXIMILEWMCI03 OSLBGOWM 0603 121Y012A0012 100"},
        {"a name of other scripts only",
         changed([](DemoBoardingData& d) { d.lastName = "Иванова", d.firstName = "Мария Анна"; }),
         "M1/                   EWMCI03 OSLBGOWM 0603 121Y012A0012 100"},
        {"a flight number with a letter, a seat of two digits, a sequence without a dash",
         changed([](DemoBoardingData& d) { d.flightCode = "WM12a", d.seatNumber = "23f", d.sequenceNumber = "7"; }),
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0012A121Y023F0007 100"},
        {"the last day of a year", changed([](DemoBoardingData& d) { d.departureLocal = "2026-12-31T235900"; }),
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 365Y012A0012 100"},
        {"the last day of a leap year", changed([](DemoBoardingData& d) { d.departureLocal = "2028-12-31T080000"; }),
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 366Y012A0012 100"},
        {"the first of March of a leap year",
         changed([](DemoBoardingData& d) { d.departureLocal = "2028-03-01T080000"; }),
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 061Y012A0012 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = demoBoardingPassMessage(c.data);
        EXPECT_EQ(message.size(), 60u);
        EXPECT_EQ(message, c.message);
    }
}

TEST(BoardingPassMessage, NamesAreWrittenInCapitalsAToZ) {
    struct Case {
        const char* text;
        const char* letters;
    } cases[] = {
        {"Åse Ødegård", "ASE ODEGARD"},
        {"Ærø", "AERO"},
        {"Müller-Lüdenscheidt", "MULLERLUDENSCHEIDT"},
        {"Straße", "STRASSE"},
        {"Öberg/Ünal", "OBERG/UNAL"},
        {"Łukasz Żółć", "LUKASZ ZOLC"},
        {"Œuvre", "OEUVRE"},
        {"O'Brien Jr. 3", "OBRIEN JR "},
        {"Zoe\xcc\x88", "ZOE"},              // a combining diaeresis
        {"Ivan \xd0\x98\xd0\xb2", "IVAN "},  // Cyrillic letters
        {"A\xc3", "A"},                      // a sequence cut short
        {"B\xff\xfe"
         "C",
         "BC"},  // bytes that start no sequence
    };
    for (const auto& c : cases) EXPECT_EQ(demoBoardingPassLetters(c.text), c.letters) << c.text;
}

// The symbol libzint draws: 2 pixels a module, a quiet zone of 2 modules, and
// the text read back; data too long for one symbol fail with zint's text.
TEST(DemoPDF417, ASymbolOfTwoPixelsAModuleReadsBack) {
    const std::string message = demoBoardingPassMessage(adaOnWM603());
    const DemoMadeFile image = demoPDF417PNG(message);
    ASSERT_TRUE(image.made()) << image.error;
    auto pixels = pixelsOfPNG(image.bytes);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pdf417Text(*pixels), message);
    EXPECT_EQ(demoPDF417PNG(message).bytes, image.bytes) << "the same image for the same data";

    // The quiet zone: 4 pixels of white on every side.
    for (int y = 0; y < pixels->height; ++y)
        for (int x = 0; x < pixels->width; ++x) {
            if (x < 4 || y < 4 || x >= pixels->width - 4 || y >= pixels->height - 4) {
                ASSERT_FALSE(pixels->dark(x, y)) << x << "," << y;
            }
        }
    // Every row starts with the start pattern's bar of 8 modules: 16 pixels.
    const int row = pixels->height / 2;
    int bar = 0;
    while (4 + bar < pixels->width && pixels->dark(4 + bar, row)) ++bar;
    EXPECT_EQ(bar, 16);

    const DemoMadeFile refused = demoPDF417PNG(std::string(3000, 'x'));
    EXPECT_FALSE(refused.made());
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_NE(refused.error.find("too long"), std::string::npos) << refused.error;
}

// The server's drawn barcodes: the bytes drawing anew gives, each data drawn
// once while kept, the least recently asked dropped beyond the capacity, and
// a refusal never kept.
TEST(DemoBarcodeTable, KeepsTheMostRecentlyAskedBarcodes) {
    std::map<std::string, int> draws;
    DemoBarcodeTable table(2, [&draws](const std::string& data) {
        ++draws[data];
        return demoPDF417PNG(data);
    });
    auto changed = [](auto change) {
        DemoBoardingData data = adaOnWM603();
        change(data);
        return demoBoardingPassMessage(data);
    };
    const std::string a = demoBoardingPassMessage(adaOnWM603());
    const std::string b = changed([](DemoBoardingData& d) { d.seatNumber = "14C"; });
    const std::string c = changed([](DemoBoardingData& d) { d.checkedIn = false; });
    struct Step {
        const char* what;
        const std::string& data;
        int drawn;  // how often the data have been drawn after the step
    } steps[] = {
        {"a first", a, 1},
        {"a kept", a, 1},
        {"b first", b, 1},
        {"a kept, the most recent", a, 1},
        {"c drops b", c, 1},
        {"a still kept", a, 1},
        {"b again, dropping c", b, 2},
        {"c again", c, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const DemoMadeFile barcode = table.barcode(step.data);
        ASSERT_TRUE(barcode.made()) << barcode.error;
        EXPECT_EQ(barcode.bytes, demoPDF417PNG(step.data).bytes);
        EXPECT_EQ(draws[step.data], step.drawn);
    }
    const std::string tooLong(3000, 'x');
    for (int ask = 1; ask <= 2; ++ask) {
        const DemoMadeFile refused = table.barcode(tooLong);
        EXPECT_FALSE(refused.made());
        EXPECT_EQ(refused.error, demoPDF417PNG(tooLong).error);
        EXPECT_EQ(draws[tooLong], ask);
    }
}

// The Files endpoint's symbols read back: the traveller and leg of the path,
// checked in or not, on the day of the local departure (10:00 UTC is 11:00 in Oslo).
TEST(DemoBackendBarcode, TheSymbolHoldsTheBoardingDataOfTheTravellerAndLeg) {
    struct Case {
        const char* name;
        const char* now;
        const char* path;
        const char* message;
    } cases[] = {
        {"checked in (seat 12A, AB-012), today", "2026-05-01T10:00:00Z", "V1/Files/Barcode/WMCI03/1/1",
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 121Y012A0012 100"},
        {"not checked in yet, tomorrow", "2026-05-01T10:00:00Z", "V1/Files/Barcode/WMRT01/1/2",
         "M1NORDVIK/BREDE       EWMRT01 OSLLHRWM 0101 122Y         000"},
        {"letters beyond A to Z, in two days", "2026-05-01T10:00:00Z", "V1/Files/Barcode/WMAN07/1/1",
         "M1ODEGARD/ASE         EWMAN07 BGOLHRWM 0612 123Y         000"},
        {"a name cut to 20", "2026-05-01T10:00:00Z", "V1/Files/Barcode/WMDY17/1/2",
         "M1VAN DER BERG/ANNE MAEWMDY17 OSLLHRWM 0171 121Y         000"},
        {"the ticket profile's check-in (3C, AB-044)", "2026-05-01T10:00:00Z", "V1/Files/Barcode/WMDY17/1/1",
         "M1NORDVIK/ADA         EWMDY17 OSLLHRWM 0171 121Y003C0044 100"},
        {"departing on New Year's Eve", "2026-12-31T10:00:00Z", "V1/Files/Barcode/WMCI03/1/1",
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 365Y012A0012 100"},
        {"departing after midnight in Oslo, before it in UTC", "2026-12-31T20:15:00Z", "V1/Files/Barcode/WMCI03/1/1",
         "M1NORDVIK/ADA         EWMCI03 OSLBGOWM 0603 001Y012A0012 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoBackend backend({.now = *demoInstantNamed(c.now)});
        DemoDevice phone(backend, "phone-1");
        auto answer = phone.getRaw(c.path);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(pdf417TextOfPNG(answer->body), c.message);
    }
}

TEST(DemoBackendBarcode, ATravellerOrLegTheBookingLacksIsNotFound) {
    DemoBackend backend({.now = *demoInstantNamed("2026-05-01T10:00:00Z")});
    DemoDevice phone(backend, "phone-1");
    for (const char* path : {"V1/Files/Barcode/WMCI03/2/1",     // no such leg
                             "V1/Files/Barcode/WMCI03/1/2",     // no such traveller
                             "V1/Files/Barcode/WMCX19/2/2",     // a traveller without a segment on that leg
                             "V1/Files/Barcode/WMZZ00/1/1",     // no such booking
                             "V1/Files/Barcode/WMCI03/1x/1",    // no number
                             "V1/Files/Barcode/WMCI03/1",       // too short
                             "V1/Files/Barcode/WMCI03/1/1/1"})  // too long
    {
        auto answer = phone.getRaw(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
}

}  // namespace demo_barcode_tests
