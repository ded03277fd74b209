// The wire format: encoding, decoding, number texts and the wire text of a stored hit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AnalyticsKit/ATKCompressionUtil.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSURL.h"

namespace {

// Checks the text that hits are sent as, from single escapes up to finished requests. The string
// helpers come first, since the later tests lean on them: pairsOf splits a wire text and decodes
// it with percentDecode, so a fault there would also show in the ATKWireText tests. Those run on a
// fixed clock, because hit time and queue time are derived from the current date. The request
// tests build GET and POST requests around a ready payload and inspect them without sending
// anything.
TEST(ATKStringUtil, PercentEncodeVectors) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             // A space becomes a plus sign, so a real plus has to be escaped as %2B or the two
             // could not be told apart when decoding.
             Case{"a b+c", "a+b%2Bc"},
             Case{"Web 'Checkin' start - Success", "Web+'Checkin'+start+-+Success"},
             Case{"Z\xC3\xBCrich", "Z%C3%BCrich"},
             Case{"x=1&y=2", "x%3D1%26y%3D2"},
             Case{"100%", "100%25"},
             Case{"a%20b", "a%2520b"},
             Case{"-._~AZaz09", "-._~AZaz09"},
             Case{":/?#[]@!$&()*,;", "%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%2A%2C%3B"},
             // The typographic quote is escaped like every other non-ASCII character.
             Case{"it\xE2\x80\x99s", "it%E2%80%99s"},
             Case{"tab\tnl\n", "tab%09nl%0A"},
             Case{"\xF0\x9F\x9B\xAB", "%F0%9F%9B%AB"},
             Case{"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ATKStringUtil::percentEncode(NSStr(c.in))->text(), c.out);
    }
}

// Each text holds something the encoding changes: a space, a plus, a percent sign, the separators
// of a query or characters of several bytes.
TEST(ATKStringUtil, PercentDecodeUndoesTheEncoding) {
    for (const char* text : {"a b+c", "Z\xC3\xBCrich", "100%", "x=1&y=2", "\xF0\x9F\x9B\xAB it\xE2\x80\x99s"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ATKStringUtil::percentDecode(ATKStringUtil::percentEncode(NSStr(text)))->text(), text);
    }
    EXPECT_EQ(ATKStringUtil::percentDecode(NSStr("news%20letter+x"))->text(), "news letter x");
    // Malformed escapes lose nothing: the text stays, with only "+" replaced.
    EXPECT_EQ(ATKStringUtil::percentDecode(NSStr("100%+off"))->text(), "100% off");
    // The bytes FF and FE never occur in UTF-8, so the decoded result would not be text and the
    // escapes are kept.
    EXPECT_EQ(ATKStringUtil::percentDecode(NSStr("%FF%FE"))->text(), "%FF%FE");
}

TEST(ATKStringUtil, DecodesQueriesAndUrls) {
    // Seven segments give five pairs. The second a replaces the first, flag without an equals sign
    // gets an empty value, and c=d=e is cut at its first equals sign. The empty segment between
    // the two ampersands is skipped: stored under the empty key, it would have overwritten v.
    auto pairs = ATKStringUtil::decodeParametersFromQuery(NSStr("a=1&b=x+y%21&flag&a=2&=v&&c=d=e"));
    EXPECT_EQ(pairs->count(), 5u);
    EXPECT_EQ(as<NSString>(pairs->objectForKey("a"))->text(), "2");
    EXPECT_EQ(as<NSString>(pairs->objectForKey("b"))->text(), "x y!");
    EXPECT_EQ(as<NSString>(pairs->objectForKey("flag"))->text(), "");
    EXPECT_EQ(as<NSString>(pairs->objectForKey(""))->text(), "v");
    EXPECT_EQ(as<NSString>(pairs->objectForKey("c"))->text(), "d=e");

    auto fromUrl = ATKStringUtil::decodeParametersFromUrl(NSStr("https://h.example/p?utm_source=news%20letter"));
    ASSERT_TRUE(fromUrl);
    EXPECT_EQ(as<NSString>(fromUrl->objectForKey("utm_source"))->text(), "news letter");
    auto withoutQuery = ATKStringUtil::decodeParametersFromUrl(NSStr("https://h.example/p"));
    ASSERT_TRUE(withoutQuery);
    // A URL without a query gives an empty dictionary, while one that cannot be parsed gives null,
    // so callers can tell the two apart.
    EXPECT_EQ(withoutQuery->count(), 0u);
    EXPECT_EQ(ATKStringUtil::decodeParametersFromUrl(NSStr("http://[bad")), nullptr);
}

TEST(ATKStringUtil, NumberAndTextHelpers) {
    EXPECT_EQ(ATKStringUtil::decimalString(1.5, 3)->text(), "1.5");
    EXPECT_EQ(ATKStringUtil::decimalString(2.0, 3)->text(), "2");
    // The value -0.125 is exact in binary and lies midway between -0.12 and -0.13; the tie goes to
    // the even digit.
    EXPECT_EQ(ATKStringUtil::decimalString(-0.125, 2)->text(), "-0.12");
    // Trailing zeros are dropped only after a decimal point: 2.000 becomes 2, but 120 keeps its
    // zero.
    EXPECT_EQ(ATKStringUtil::decimalString(120, 0)->text(), "120");
    struct Micros {
        int64_t in;
        const char* out;
    };
    // Amounts below one unit carry no leading zero, though zero itself is written as 0. INT64_MIN
    // is included because its magnitude does not fit in int64_t, so simply negating it would
    // overflow.
    for (const Micros& c :
         {Micros{1500000, "1.5"}, Micros{-2000000, "-2"}, Micros{250000, ".25"}, Micros{-250000, "-.25"},
          Micros{0, "0"}, Micros{1, ".000001"}, Micros{INT64_MIN, "-9223372036854.775808"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ATKStringUtil::currencyMicrosString(c.in)->text(), c.out);
    }
    EXPECT_EQ(ATKStringUtil::intString(-42)->text(), "-42");
    EXPECT_EQ(ATKStringUtil::uintString(UINT64_MAX)->text(), "18446744073709551615");
    // Only the first question mark separates the query; a later one belongs to the value.
    EXPECT_EQ(ATKStringUtil::urlParams(NSStr("http://h/p?a=1?b"))->text(), "a=1?b");
    EXPECT_EQ(ATKStringUtil::urlParams(NSStr("no query"))->text(), "");
    EXPECT_EQ(ATKStringUtil::trim(NSStr(" \n\tname \r\n"))->text(), "name");
    // One ampersand is removed, not the whole run.
    EXPECT_EQ(ATKStringUtil::stripLeadingAmpersand(NSStr("&&cd"))->text(), "&cd");
    EXPECT_EQ(ATKStringUtil::stripLeadingAmpersand(NSStr("cd"))->text(), "cd");
}

// Form text back into pairs, to compare wire texts as sets of pairs.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::string& wire) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The text is split while still encoded. Decoding first would turn %26 and %3D inside a key or
    // value into separators.
    auto segments = NSStr(wire)->componentsSeparatedByString("&");
    for (const id& segment : *segments) {
        const std::string& text = as<NSString>(segment)->text();
        const auto equals = text.find('=');
        // Without an equals sign, equals is npos and substr returns the whole segment as the key.
        auto key = ATKStringUtil::percentDecode(NSStr(text.substr(0, equals)))->text();
        // The marker keeps a name sent alone apart from a name sent with an equals sign and an
        // empty value.
        auto value = equals == std::string::npos ? std::string("<bare>")
                                                 : ATKStringUtil::percentDecode(NSStr(text.substr(equals + 1)))->text();
        pairs.emplace_back(key, value);
    }
    return pairs;
}

class ATKWireText : public ::testing::Test {
protected:
    // The current time is 1700000000000 in milliseconds for each test, which makes ht and qt
    // exact.
    void SetUp() override { clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000.0)); }
    NSManualClock clock_;
    ATKRequestBuilder builder_;
};

TEST_F(ATKWireText, WritesWireParametersThenHitTimeQueueTimeAndCacheBuster) {
    // Eleven entries yield seven of the nine pairs. The null and the date value are dropped, as
    // are the two keys without a leading ampersand; ht and qt are added from the timestamp.
    auto parameters = NSDictionary::dictionaryWithPairs({
        {NSStr("&t"), NSStr("event")},
        {NSStr("&ec"), NSStr("Application")},
        {NSStr("&el"), NSNull::null()},
        {NSStr("&ev"), NSNumber::numberWithInt(42)},
        {NSStr("&ip"), NSNumber::numberWithDouble(9.99)},
        {NSStr("&_u"), NSStr("")},
        {NSStr("&a=b&c"), NSStr("x y+z")},
        {NSStr("&bad"), NSDate::date()},
        {NSStr("gaVersionChecker"), NSStr("3.07")},
        {NSStr("useSecure"), NSStr("0")},
        {NSStr("&z"), NSStr("1234567890123")},
    });
    // A quarter of a second is exact in a double, so the conversion to milliseconds brings in no
    // rounding.
    auto queued = NSDate::dateWithTimeIntervalSince1970(1699999999.25);
    auto hit = NSDictionary::dictionaryWithPairs({{NSStr("timestamp"), queued}, {NSStr("parameters"), parameters}});
    const std::string wire = builder_.parametersForHit(hit)->text();

    auto pairs = pairsOf(wire);
    // Stops the test on a wrong count, since the lines below index up to pairs[8].
    ASSERT_EQ(pairs.size(), 9u) << wire;
    // The last three have fixed places; the others follow the map's order.
    EXPECT_EQ(pairs[6], (std::pair<std::string, std::string>{"ht", "1699999999250"}));
    // 1700000000000 - 1699999999250 = 750 milliseconds spent in the queue.
    EXPECT_EQ(pairs[7], (std::pair<std::string, std::string>{"qt", "750"}));
    // The cache buster comes from the parameters like the others, but is held back to the end.
    EXPECT_EQ(pairs[8], (std::pair<std::string, std::string>{"z", "1234567890123"}));
    std::map<std::string, std::string> rest(pairs.begin(), pairs.begin() + 6);
    EXPECT_EQ(rest, (std::map<std::string, std::string>{{"t", "event"},
                                                        {"ec", "Application"},
                                                        {"ev", "42"},
                                                        {"ip", "9.99"},
                                                        {"_u", "<bare>"},
                                                        {"a=b&c", "x y+z"}}));
    // The comparison above works on decoded pairs, so the escaping of the key itself is checked on
    // the raw text.
    EXPECT_THAT(wire, ::testing::HasSubstr("a%3Db%26c=x+y%2Bz"));
}

TEST_F(ATKWireText, QueueTimeBelowOneMillisecondAndMissingCacheBusterAreLeftOut) {
    // The hit is stamped with the current time of the fixed clock, so its queue time is 0; qt
    // disappears while ht is still written.
    auto hit = NSDictionary::dictionaryWithPairs(
        {{NSStr("timestamp"), NSDate::date()},
         {NSStr("parameters"), NSDictionary::dictionaryWithPairs({{NSStr("&t"), NSStr("appview")}})}});
    EXPECT_EQ(builder_.parametersForHit(hit)->text(), "t=appview&ht=1700000000000");
}

}  // namespace

namespace {

class ATKRequests : public ::testing::Test {
protected:
    ATKRequestBuilder builder_;
    const std::shared_ptr<NSString> target_ = NSStr("https://127.0.0.1:8446/collect");
};

TEST_F(ATKRequests, GetCarriesThePayloadExactlyAsBuilt) {
    // The payload is already encoded. A second pass would turn each percent sign into %25, and
    // decoding and encoding again could change the bare _u, so the URL must contain it character
    // for character.
    auto payload = NSStr("v=1&cd=Z%C3%BCrich+%2B&_u&el=a%2520b");
    auto request = builder_.requestGetUrl(target_, payload);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->HTTPMethod()->text(), "GET");
    EXPECT_EQ(request->URL()->absoluteString()->text(), "https://127.0.0.1:8446/collect?" + payload->text());
    // A GET answered from a cache would never reach the server, and the hit would go uncounted.
    EXPECT_EQ(request->cachePolicy(), NSURLRequestReloadIgnoringLocalAndRemoteCacheData);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type")->text(),
              "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(request->valueForHTTPHeaderField("User-Agent")->text(), builder_.userAgent()->text());
    EXPECT_THAT(builder_.userAgent()->text(), ::testing::StartsWith("AnalyticsKit/3.07 (iPhone; U; CPU iOS 7.1 "));
    EXPECT_EQ(request->HTTPBody(), nullptr);
    // An unusable address gives null instead of a request.
    EXPECT_EQ(builder_.requestGetUrl(NSStr("http://[bad"), payload), nullptr);
}

TEST_F(ATKRequests, PostBodiesInflateToTheExactPayload) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        // Twenty hits are joined by line breaks, with none after the last. Their different z
        // values would reveal a lost or reordered line.
        text += "v=1&t=event&ec=Application&ea=Started&z=" + std::to_string(i) + (i < 19 ? "\n" : "");
    }
    auto payload = NSStr(text);
    struct Case {
        unsigned compression;
        const char* encoding;
    };
    for (const Case& c : {Case{kATKCompressionNone, nullptr}, Case{kATKCompressionDeflate, "deflate"},
                          Case{kATKCompressionGzip, "gzip"}}) {
        SCOPED_TRACE(c.compression);
        auto request = builder_.requestPostUrl(target_, payload, c.compression);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->HTTPMethod()->text(), "POST");
        // The payload travels in the body alone, so the address gains no query.
        EXPECT_EQ(request->URL()->absoluteString()->text(), target_->text());
        auto body = request->HTTPBody();
        ASSERT_TRUE(body);
        // The length is that of the body as sent, after any compression, not that of the payload.
        EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length")->text(), std::to_string(body->length()));
        auto encoding = request->valueForHTTPHeaderField("Content-Encoding");
        auto plain = body;
        if (c.encoding) {
            ASSERT_TRUE(encoding);
            EXPECT_EQ(encoding->text(), c.encoding);
            // The same call unpacks both formats without being told which one it gets.
            plain = ATKCompressionUtil::inflateData(body);
            ASSERT_TRUE(plain);
        } else {
            EXPECT_EQ(encoding, nullptr);
        }
        // The bytes are not a terminated C string, so the length is passed along.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain->bytes()), plain->length()), text);
    }
}

}  // namespace
