// Click referrers: recorded from pushed addresses, kept in memory and in the
// property list, read back by "_awcr"; malformed query pieces are skipped;
// the cache is shared by pushing and reading threads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKRuleValues.h"
#include "TagKit/TKClickReferrer.h"
#include "TagKit/TKMacros.h"
#include "TagKit/TKUtil.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::click_referrer_tests {

class TKClickReferrerTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        std::filesystem::create_directories(home() + "/Documents");
        TKClickReferrerUtil::clearCache();
        dataLayer_->registerListener(listener_);
    }
    void TearDown() override {
        TKClickReferrerUtil::clearCache();
        TemporaryHomeTest::TearDown();
    }
    void pushUrl(const std::string& url) {
        dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("tk.url"), text(url)}}));
    }
    // The stored list once the background write has put the entry there.
    void waitForStored(const std::string& conversionId) {
        Watchdog watchdog("TKClickReferrerTest");
        while (true) {
            const auto stored = as<NSDictionary>(TKPropertyListUtil::readPropertyList("ClickReferrer"));
            if (stored && stored->objectForKey(conversionId)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The warnings and errors logged since the last call (reading a missing
    // file logs a debug line).
    std::vector<std::string> problems() {
        std::vector<std::string> out;
        for (auto& line : log_.takeLines()) {
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0) out.push_back(line);
        }
        return out;
    }
    std::string macro(const std::string& conversionId, const std::string& component = "") {
        TKParameters parameters{{"conversion_id", str(conversionId)}};
        if (!component.empty()) parameters["component"] = str(component);
        return show(TKAdClickReferrer().evaluate(parameters));
    }

    TKLogCapture log_;
    std::shared_ptr<TKDataLayer> dataLayer_ = TKDataLayer::dataLayer();
    std::shared_ptr<TKAdClickReferrerListener> listener_ = std::make_shared<TKAdClickReferrerListener>();
};

TEST_F(TKClickReferrerTest, PushedReferrerIsKeptInMemoryAndInTheFile) {
    // The referrer "conv=123&src=mail", encoded as one query value.
    pushUrl("app://open?x=1&referrer=conv%3D123%26src%3Dmail");
    EXPECT_EQ(macro("123"), "conv=123&src=mail");
    EXPECT_EQ(macro("123", "src"), "mail");
    EXPECT_EQ(macro("123", "none"), "<default>");
    waitForStored("123");
    // After a restart (the memory cache gone) it comes from the file.
    TKClickReferrerUtil::clearCache();
    EXPECT_EQ(macro("123"), "conv=123&src=mail");
    // The "tk" -> "url" form is read too.
    dataLayer_->push(NSDictionary::dictionaryWithPairs(
        {{text("tk"), NSDictionary::dictionaryWithPairs({{text("url"), text("app://o?referrer=conv%3D9")}})}}));
    EXPECT_EQ(macro("9"), "conv=9");
    EXPECT_EQ(macro("unknown"), "<default>");
    waitForStored("9");
    EXPECT_TRUE(problems().empty());
}

TEST_F(TKClickReferrerTest, ReferrersWithoutAConversionIdOrAQueryAreNotStored) {
    for (const std::string url : {"app://open?referrer=src%3Dmail", "app://open?referrer=conv%3D", "app://open",
                                  "not a url at all", "app://open?other=1"}) {
        pushUrl(url);
    }
    dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("tk.url"), NSNumber::numberWithInt(5)}}));
    EXPECT_EQ(macro(""), "<default>");
    EXPECT_FALSE(std::filesystem::exists(home() + "/Documents/ClickReferrer"));
    EXPECT_TRUE(problems().empty());
}

TEST_F(TKClickReferrerTest, MalformedQueryPiecesAreSkippedWithAWarning) {
    const auto parsed =
        TKClickReferrerUtil::parseComponentsFromQueryParameters(text("a=1&bare&b=2=3&c=%ZZ&%E9=x&d=%41&a=4"));
    EXPECT_TRUE(parsed->isEqual(NSDictionary::dictionaryWithPairs({{text("a"), text("4")}, {text("d"), text("A")}})))
        << parsed->description()->text();
    EXPECT_EQ(problems(), (std::vector<std::string>{
                              "warning|Invalid component: bare",
                              "warning|Invalid component: b=2=3",
                              "warning|Invalid component: c=%ZZ",
                              "warning|Invalid component: %E9=x",
                          }));
    // A referrer value that does not decode is skipped, not raised out of the push.
    EXPECT_NO_THROW(pushUrl("app://open?referrer=%ZZ&referrer2=1"));
    EXPECT_EQ(TKClickReferrerUtil::extractComponent(nullptr, text("")), nullptr);
    EXPECT_EQ(TKClickReferrerUtil::extractComponent(nullptr, nullptr), nullptr);
}

TEST_F(TKClickReferrerTest, PushingAndReadingThreadsShareTheCache) {
    std::thread pusher([&] {
        for (int i = 0; i < 200; ++i) pushUrl("app://o?referrer=conv%3D" + std::to_string(i % 7));
    });
    std::thread reader([&] {
        for (int i = 0; i < 200; ++i) macro(std::to_string(i % 7));
    });
    pusher.join();
    reader.join();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(macro(std::to_string(i)), "conv=" + std::to_string(i));
    // The writes land in order: the last one, with a new id, holds them all.
    pushUrl("app://o?referrer=conv%3Dlast");
    waitForStored("last");
    const auto stored = as<NSDictionary>(TKPropertyListUtil::readPropertyList("ClickReferrer"));
    EXPECT_EQ(stored->count(), 8u);
}

}  // namespace tkv::click_referrer_tests
