// The tag manager end to end: a container opened by id from the loopback
// container server answers lookups from its macros and fires a tag on an
// event pushed into the manager's data layer; after a restart (a new manager,
// the same home) it answers from its disk cache before the network answers.
#include <gtest/gtest.h>

#include "TKContainerHarness.h"

namespace tkcontainer_tests {
namespace {

class TKEndToEndTest : public TKContainerHarness {};

TEST_F(TKEndToEndTest, AContainerOpenedFromTheServerAnswersFiresTagsAndComesBackFromItsCacheAfterARestart) {
    makeManager();
    serve("TK-E2E", sampleResource("hello from the server"), "fp1");
    const auto future =
        TKContainerOpener::openContainerWithId(text("TK-E2E"), manager_, TKContainerOpener::kOpenTypePreferFresh, 5.0);
    drainMainQueue();
    fireDueLoads();
    const auto container = future->get();
    closeAtEnd(container);
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->isDefault());
    EXPECT_EQ(container->stringForKey(text("greeting"))->text(), "hello from the server");  // "_c"
    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("seen"), text("boarding")}}));
    EXPECT_EQ(container->stringForKey(text("seen"))->text(), "boarding");  // "_v"

    const auto handler = std::make_shared<RecordingTagHandler>();
    container->registerFunctionCallTagHandler(handler, text("fired"));
    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("event"), text("go")}}));
    EXPECT_EQ(handler->tags(), std::vector<std::string>{"fired"});

    // The network success was saved; wait until the cache holds it.
    pumpUntil([&] { return std::filesystem::exists(cachePath("TK-E2E")); }, "the saved copy");
    drainMainQueue();

    // Restart: a new manager over the same home, the server slow to answer.
    container->close();
    TKManager::clearManagerInstance();
    makeManager();
    holdNext(TestAnswer().withBody(answerBody(sampleResource("newer"), "fp2")));
    clock_.advance(13 * kHour);  // the saved copy is stale: the network is asked at once
    const auto callback = std::make_shared<RecordingCallback>();
    const auto restarted = open("TK-E2E", callback);
    EXPECT_TRUE(restarted->isDefault());
    pumpUntil([&] { return !restarted->isDefault(); }, "the disk load");
    EXPECT_EQ(restarted->stringForKey(text("greeting"))->text(), "hello from the server");
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 2; }, "the restarted container's request");
    EXPECT_EQ(server_.requests().back().target, "/r?id=TK-E2E&v=i65606237&pv=fp1");
    release();
    pumpUntil([&] { return restarted->stringForKey(text("greeting"))->text() == "newer"; }, "the network load");
    EXPECT_EQ(callback->events(), (std::vector<std::string>{"begin|0", "success|0", "begin|1", "success|1"}));
}

}  // namespace
}  // namespace tkcontainer_tests
