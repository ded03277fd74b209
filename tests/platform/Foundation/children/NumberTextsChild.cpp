// Writes the texts Foundation makes of numbers, one a line, under the locale
// named by its argument (which must then write a decimal comma in printf's %f):
// what a test compares with the texts of the C locale.
#include <clocale>
#include <cstdio>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

// Exit code 2 means the locale could not be set and 3 that it writes no decimal comma, so a caller
// can tell both from wrong texts. Without an argument the program stays in the C locale it starts
// in.
int main(int argc, char** argv) {
    if (argc > 1) {
        if (!std::setlocale(LC_ALL, argv[1])) return 2;
        char comma[16];
        std::snprintf(comma, sizeof comma, "%.1f", 1.5);
        if (std::string(comma) != "1,5") return 3;
    }
    // A nil text still takes a line, so the lines after it keep their places in the comparison.
    auto line = [](const std::shared_ptr<NSString>& text) { std::printf("%s\n", text ? text->UTF8String() : "(nil)"); };
    line(NSNumber::numberWithDouble(1.5)->stringValue());
    line(NSNumber::numberWithDouble(-2.25e-10)->description());
    line(NSNumber::numberWithDouble(1.0 / 3)->description());
    line(NSNumber::numberWithFloat(0.1f)->stringValue());
    line(NSNumber::numberWithDouble(1e21)->stringValue());
    line(NSString::stringWithFormat("%f %.2f %g %e %'d %@", 1.5, 2.25, 0.125, 1234.5, 1234567,
                                    NSNumber::numberWithDouble(7.75)));
    auto dictionary = NSDictionary::dictionaryWithPairs({{NSStr("half"), NSNumber::numberWithDouble(0.5)}});
    line(dictionary->description());
    std::shared_ptr<NSError> error;
    auto plist = NSPropertyListSerialization::dataWithPropertyList(dictionary, NSPropertyListXMLFormat_v1_0, 0, &error);
    // The length is passed because the bytes need not end in a null. Failed serialization leaves
    // no <real> to find and prints "(no real)".
    std::string xml = plist ? std::string(reinterpret_cast<const char*>(plist->bytes()), plist->length()) : "";
    auto real = xml.find("<real>");
    std::printf("%s\n",
                real == std::string::npos ? "(no real)" : xml.substr(real, xml.find('\n', real) - real).c_str());
    // The other direction: a reader that followed a comma locale would stop at the point and give
    // 3.
    line(NSNumber::numberWithDouble(NSStr("3.25")->doubleValue())->stringValue());
    // Half a second puts a fraction into the date's number within the predicate's text.
    auto predicate = NSPredicate::predicateWithFormat("date < %@", NSDate::dateWithTimeIntervalSinceReferenceDate(0.5));
    line(predicate ? predicate->predicateFormat() : nullptr);
    return 0;
}
