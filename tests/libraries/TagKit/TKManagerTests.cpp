// The tag manager: the shared instance, opening by id, events pushed to its
// data layer firing the tags of every open container, and preview links
// pointing open containers at a draft and back.
#include <gtest/gtest.h>

#include "Foundation/NSURL.h"
#include "TKContainerHarness.h"

namespace tkcontainer_tests {
namespace {

class TKManagerTest : public TKContainerHarness {
protected:
    // The target of the last container request, "" without one.
    std::string lastTarget() const {
        const auto requests = server_.requests();
        return requests.empty() ? "" : requests.back().target;
    }
    // A container opened and loaded from the server.
    std::shared_ptr<TKContainer> openLoaded(const std::string& id) {
        serve(id, sampleResource("net " + id), "fp-" + id);
        const auto callback = std::make_shared<RecordingCallback>();
        const auto container = open(id, callback);
        drainMainQueue();
        fireDueLoads();
        pumpUntil([&] { return callback->count() == 4; }, "the load of " + id);
        return container;
    }
    std::shared_ptr<NSURL> link(const std::string& address) { return NSURL::URLWithString(text(address)); }
};

TEST_F(TKManagerTest, TheSharedManagerIsReplacedOnlyOnRequest) {
    const auto first = TKManager::instance();
    EXPECT_EQ(TKManager::instance(), first);
    EXPECT_EQ(TKManager::managerWithSameInstance(true), first);
    const auto second = TKManager::managerWithSameInstance(false);
    EXPECT_NE(second, first);
    EXPECT_NE(second->dataLayer(), first->dataLayer());
    EXPECT_EQ(TKManager::instance(), second);
    TKManager::clearManagerInstance();
    const auto third = TKManager::instance();
    EXPECT_NE(third, second);
    EXPECT_NE(third, first);
}

TEST_F(TKManagerTest, OpeningAnOpenIdAgainLogsAndLeavesTheFirstContainer) {
    makeManager();
    const auto first = open("TK-O", std::make_shared<RecordingCallback>());
    ASSERT_NE(first, nullptr);
    log_.takeLines();
    EXPECT_EQ(open("TK-O", std::make_shared<RecordingCallback>()), nullptr);
    // The first container's own disk load may log on its thread meanwhile: only the errors count here.
    std::vector<std::string> errors;
    for (const auto& line : log_.takeLines())
        if (line.rfind("error|", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, std::vector<std::string>{"error|Container id: TK-O has already been opened"});
    EXPECT_EQ(manager_->getContainerById(text("TK-O")), first);
    EXPECT_FALSE(first->isClosed());
}

TEST_F(TKManagerTest, AnEventPushedToTheDataLayerFiresTheTagsOfEveryOpenContainer) {
    makeManager();
    const auto a = openLoaded("TK-A");
    const auto b = openLoaded("TK-B");
    const auto c = openLoaded("TK-C");
    const auto onA = std::make_shared<RecordingTagHandler>();
    const auto onB = std::make_shared<RecordingTagHandler>();
    const auto onC = std::make_shared<RecordingTagHandler>();
    a->registerFunctionCallTagHandler(onA, text("fired"));
    b->registerFunctionCallTagHandler(onB, text("fired"));
    c->registerFunctionCallTagHandler(onC, text("fired"));
    c->close();

    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("seen"), text("no event")}}));
    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("event"), text("other")}}));
    EXPECT_TRUE(onA->tags().empty());
    manager_->dataLayer()->push(NSDictionary::dictionaryWithPairs({{text("event"), text("go")}}));
    EXPECT_EQ(onA->tags(), std::vector<std::string>{"fired"});
    EXPECT_EQ(onB->tags(), std::vector<std::string>{"fired"});
    EXPECT_TRUE(onC->tags().empty());
}

TEST_F(TKManagerTest, PreviewLinksPointTheOpenContainerAtTheDraftAndBack) {
    makeManager();
    const auto previewed = openLoaded("TK-P");
    const auto other = openLoaded("TK-Q");
    server_.clearRequests();
    serve("TK-P", sampleResource("draft"), "fp-draft");

    // A link of another scheme is not one.
    EXPECT_FALSE(manager_->previewWithUrl(link("https://example.invalid/preview/p?id=TK-P")));
    // A link for a container that is not open changes nothing and is taken.
    EXPECT_TRUE(manager_->previewWithUrl(link("tagmanager.c.app://preview/p?id=TK-Z&tk_auth=abc&tk_preview=7")));
    fireDueLoads();
    drainMainQueue();
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_EQ(previewed->ctfeUrlPathAndQuery(), nullptr);

    clock_.advance(10);
    ASSERT_TRUE(manager_->previewWithUrl(link("tagmanager.c.app://preview/p?id=TK-P&tk_auth=abc&tk_preview=7")));
    EXPECT_EQ(previewed->ctfeUrlPathAndQuery()->text(), "/r?id=TK-P&tk_auth=abc&tk_preview=7");
    EXPECT_EQ(other->ctfeUrlPathAndQuery(), nullptr);
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the draft's request");
    EXPECT_EQ(lastTarget(), "/r?id=TK-P&tk_auth=abc&tk_preview=7&v=i65606237&pv=fp-TK-P");
    pumpUntil([&] { return previewed->stringForKey(text("greeting"))->text() == "draft"; }, "the draft");

    // The end link puts the default path back and loads again.
    clock_.advance(10);
    ASSERT_TRUE(manager_->previewWithUrl(link("tagmanager.c.app://preview/p?id=TK-P&tk_preview=")));
    EXPECT_EQ(previewed->ctfeUrlPathAndQuery(), nullptr);
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 2; }, "the request after the preview");
    EXPECT_EQ(lastTarget(), "/r?id=TK-P&v=i65606237&pv=fp-draft");
}

// While one container is previewed, a start link for another moves the preview:
// the first goes back to its default path and reloads.
TEST_F(TKManagerTest, AStartLinkForAnotherContainerMovesThePreview) {
    makeManager();
    const auto first = openLoaded("TK-P1");
    const auto second = openLoaded("TK-P2");
    clock_.advance(10);
    server_.clearRequests();
    ASSERT_TRUE(manager_->previewWithUrl(link("tagmanager.c.app://preview/p?id=TK-P1&tk_auth=a&tk_preview=1")));
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 1; }, "the first draft's request");
    clock_.advance(10);
    drainMainQueue();
    server_.clearRequests();
    ASSERT_TRUE(manager_->previewWithUrl(link("tagmanager.c.app://preview/p?id=TK-P2&tk_auth=b&tk_preview=2")));
    EXPECT_EQ(first->ctfeUrlPathAndQuery(), nullptr);
    EXPECT_EQ(second->ctfeUrlPathAndQuery()->text(), "/r?id=TK-P2&tk_auth=b&tk_preview=2");
    fireDueLoads();
    pumpUntil([&] { return server_.requestCount() == 2; }, "both requests");
    std::set<std::string> targets;
    for (const auto& request : server_.requests()) targets.insert(request.target.substr(0, request.target.find("&v=")));
    EXPECT_EQ(targets, (std::set<std::string>{"/r?id=TK-P1", "/r?id=TK-P2&tk_auth=b&tk_preview=2"}));
}

}  // namespace
}  // namespace tkcontainer_tests
