// The result objects' descriptions and the errors of the app's own domain.
#include <gtest/gtest.h>

#include "DataObjects/ORBBinaryObject.h"
#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// Checks two kinds of output against tables of cases: the text that description() builds for base,
// JSON and binary result objects, and the domain, code and userInfo of the errors ORBErrorHelper
// makes. Each table is walked by one loop, and SCOPED_TRACE names the row that failed. The helper
// declared here turns C++ strings into the NSArray of NSString that the error cases pass as
// messages. The tests share no state, so their order does not matter.
std::shared_ptr<NSArray> texts(std::vector<std::string> values) {
    std::vector<id> objects;
    for (auto& value : values) objects.push_back(NSString::stringWithText(value));
    return NSArray::arrayWithObjects(std::move(objects));
}

TEST(ORBResultDescription, EachClassPrintsItsFieldsAndOnlyThePresenceOfItsPayload) {
    auto error = NSError::errorWithDomain("D", 7);
    // Taken from the error itself, so the table fixes where the error's text stands in the output
    // and not how NSError words it.
    const std::string errorText = error->description()->text();

    auto emptyBase = std::make_shared<ORBBaseObject>();
    auto base = std::make_shared<ORBBaseObject>();
    base->setStatusCode(-100);
    base->setMessage(NSString::stringWithText("Log in again"));
    base->setError(error);

    auto emptyJson = std::make_shared<ORBJsonObject>();
    auto json = std::make_shared<ORBJsonObject>();
    json->setStatusCode(3);
    json->setMessage(NSString::stringWithText("ok"));
    // Objects come first and keys second, so this is "secret" under "Token". Neither word is in
    // the expected text, so a description that printed the payload would fail the comparison.
    json->setJson(NSDictionary::dictionaryWithObjectsForKeys({NSString::stringWithText("secret")},
                                                             {NSString::stringWithText("Token")}));
    json->setResult(NSNumber::numberWithInt(1));

    auto emptyBinary = std::make_shared<ORBBinaryObject>();
    auto binary = std::make_shared<ORBBinaryObject>();
    binary->setStatusCode(-333444);
    // Only the length reaches the text: these five bytes appear as "data length: 5".
    binary->setData(NSData::dataWithBytes("abcde", 5));
    binary->setError(error);

    struct Case {
        const char* name;
        // Held through the base type, so the text of each row also shows that description() is
        // chosen by the object's actual class.
        std::shared_ptr<ORBBaseObject> object;
        std::string text;
    } cases[] = {
        {"empty base", emptyBase, "\tstatusCode: 0\n\tdescription: (null)\n\terror: (null)\n"},
        {"base", base, "\tstatusCode: -100\n\tdescription: Log in again\n\terror: " + errorText + "\n"},
        {"empty json", emptyJson,
         "\tstatusCode: 0\n\tdescription: (null)\n\tresult: <nil>\n\tjson: <nil>\n\terror: (null)\n"},
        {"json", json,
         "\tstatusCode: 3\n\tdescription: ok\n\tresult: <DATA_PRESENT>\n\tjson: <DATA_PRESENT>\n\terror: (null)\n"},
        {"empty binary", emptyBinary, "\tstatusCode: 0\n\tdescription: (null)\n\tdata length: 0\n\terror: (null)\n"},
        {"binary", binary,
         "\tstatusCode: -333444\n\tdescription: (null)\n\tdata length: 5\n\terror: " + errorText + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so the order of the fields, the leading tabs and the last
        // line break count too.
        EXPECT_EQ(c.object->description()->text(), c.text);
    }
}

TEST(ORBErrorHelper, MessagesBecomeTheDescriptionEachFollowedByALineBreak) {
    auto cause = NSError::errorWithDomain("NSURLErrorDomain", -1009);
    struct Case {
        const char* name;
        std::shared_ptr<NSArray> messages;
        std::shared_ptr<NSError> cause;
        // nullptr also means that the message list itself must be missing from userInfo. An empty
        // text is different: {""} still gives "\n".
        const char* description;  // nullptr: none of its own
    } cases[] = {
        {"two", texts({"First", "Second"}), nullptr, "First\nSecond\n"},
        {"one", texts({"Only"}), nullptr, "Only\n"},
        {"one empty text", texts({""}), nullptr, "\n"},
        {"empty list", NSArray::array(), nullptr, nullptr},
        {"no list", nullptr, nullptr, nullptr},
        {"no list, a cause", nullptr, cause, nullptr},
        {"one and a cause", texts({"Blocked"}), cause, "Blocked\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = ORBErrorHelper::errorWithDescriptionForErrorCode(-13, c.messages, c.cause);
        EXPECT_EQ(error->domain(), "ORBErrorDomain");
        EXPECT_EQ(error->code(), -13);
        auto userInfo = error->userInfo();
        // The dictionary is there even with no messages and no cause. The lookups below need it,
        // so the test stops here without it.
        ASSERT_NE(userInfo, nullptr);
        auto description = userInfo->objectForKey(NSString::stringWithText(NSLocalizedDescriptionKey));
        auto list = userInfo->objectForKey(NSString::stringWithText(ORBErrorDictionaryMessageKey));
        if (c.description) {
            ASSERT_TRUE(isKind<NSString>(description));
            EXPECT_EQ(as<NSString>(description)->text(), c.description);
            // The list is kept next to the joined text, so the single messages can still be read
            // from the error.
            EXPECT_EQ(list, c.messages);
        } else {
            EXPECT_EQ(description, nullptr);
            EXPECT_EQ(list, nullptr);
        }
        // Covers both outcomes: in rows without a cause the expected value is nullptr, which is
        // what the lookup must then give.
        EXPECT_EQ(userInfo->objectForKey(NSString::stringWithText(NSUnderlyingErrorKey)), c.cause);
    }
}

TEST(ORBErrorHelper, ErrorWithCodeCarriesTheMessageAndTheFailingURL) {
    auto url = NSURL::URLWithString("https://example.test/pay?step=2");
    ASSERT_NE(url, nullptr);
    auto full = ORBErrorHelper::ORBErrorWithCode(408, NSString::stringWithText("Timed out"), url);
    EXPECT_EQ(full->domain(), "ORBErrorDomain");
    EXPECT_EQ(full->code(), 408);
    EXPECT_EQ(full->localizedDescription()->text(), "Timed out");
    auto userInfo = full->userInfo();
    EXPECT_EQ(userInfo->objectForKey(NSString::stringWithText(NSURLErrorFailingURLErrorKey)), url);
    // The URL is stored twice, as the object checked above and as text under a second key. The
    // query "?step=2" must survive in the text.
    auto urlText = userInfo->objectForKey(NSString::stringWithText(NSURLErrorFailingURLStringErrorKey));
    ASSERT_TRUE(isKind<NSString>(urlText));
    EXPECT_EQ(as<NSString>(urlText)->text(), "https://example.test/pay?step=2");

    // Without a message and a URL no keys are added for them: userInfo exists but is empty.
    auto bare = ORBErrorHelper::ORBErrorWithCode(-1, nullptr, nullptr);
    EXPECT_EQ(bare->code(), -1);
    EXPECT_EQ(bare->userInfo()->count(), 0u);
}

}  // namespace
