/*
 * Feeds preview links to the shared TKPreviewManager and checks the preview mode, path and
 * container id it reports afterwards. The manager is one instance for the whole process, so the
 * fixture clears it before and after each test. A log capture lets a test compare the exact lines
 * that a link produces. The tests go from single links on a cleared manager, through moving and
 * ending preview, to the query parsing underneath and to links of thousands of characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSURL.h"
#include "TKLineRecorder.h"
#include "TKTestValues.h"
#include "TagKit/TKPreviewManager.h"

using namespace tagkit_tests;

namespace {

const std::string kPreviewStart = "tagmanager.c.com.example.app://preview/p?id=C1&tk_auth=Ab-9_x&tk_preview=7";

class TKPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { preview_->clear(); }
    void TearDown() override { preview_->clear(); }

    bool link(const std::string& text) { return preview_->generatePreviewDataForUrl(NSURL::URLWithString(text)); }
    // Folds mode, path and container id into one text, so that a single comparison covers them
    // together. A null is written "nil", which keeps it apart from an empty text.
    std::string state() const {
        const auto path = preview_->ctfeUrlPath();
        const auto containerId = preview_->containerId();
        return std::to_string(preview_->previewMode()) + " " + (path ? path->text() : "nil") + " " +
               (containerId ? containerId->text() : "nil");
    }

    std::shared_ptr<TKPreviewManager> preview_ = TKPreviewManager::instance();
    TKLogCapture capture_;
};

TEST_F(TKPreviewTest, LinksFromAFreshState) {
    struct LinkCase {
        std::string link;
        bool taken;
        std::string state;  // mode, path, container id
    };
    const std::vector<LinkCase> cases = {
        {kPreviewStart, true, "1 /r?id=C1&tk_auth=Ab-9_x&tk_preview=7 C1"},
        {"tagmanager.c.x://preview/p?id=C9&tk_auth=a&tk_preview=0042", true, "1 /r?id=C9&tk_auth=a&tk_preview=0042 C9"},
        {"tagmanager.c.com.example.app://preview/p?id=C1&tk_auth=a&tk_preview=7a", false, "0 nil nil"},
        {"tagmanager.c.com.example.app://preview/p?id=C1&tk_auth=a&tk_preview=", false, "0 nil nil"},
        {kPreviewStart + "&more=1", false, "0 nil nil"},
        {kPreviewStart + "#fragment", false, "0 nil nil"},
        {"https://preview/p?id=C1&tk_auth=a&tk_preview=7", false, "0 nil nil"},
        {"tagmanager.c.com.example.app://elsewhere/p?id=C1&tk_auth=a&tk_preview=7", false, "0 nil nil"},
        {"tagmanager.c.com.example.app://preview/q?id=C1&tk_auth=a&tk_preview=7", false, "0 nil nil"},
        {"tagmanager.c.com.example.app://preview/p?id=C1&tk_preview=7", false, "0 nil nil"},
        // An end link with nothing in preview.
        {"tagmanager.c.com.example.app://preview/p?id=C1&tk_preview=", false, "0 nil nil"},
    };
    // Without the clear, a refused link would show what an earlier row left, such as "1
    // /r?id=C9&tk_auth=a&tk_preview=0042 C9", instead of "0 nil nil".
    for (const auto& c : cases) {
        preview_->clear();
        capture_.takeLines();
        EXPECT_EQ(link(c.link), c.taken) << c.link;
        EXPECT_EQ(state(), c.state) << c.link;
        // The first line is logged whether or not the link is taken; a refusal adds the second.
        // Comparing the whole list also catches extra lines.
        std::vector<std::string> lines = {"info|Preview Url = " + c.link};
        if (!c.taken) lines.push_back("info|Not a tag manager Preview Url = " + c.link);
        EXPECT_EQ(capture_.takeLines(), lines) << c.link;
    }
    EXPECT_FALSE(preview_->generatePreviewDataForUrl(nullptr));
    EXPECT_TRUE(capture_.takeLines().empty());
}

TEST_F(TKPreviewTest, StartMoveAndEnd) {
    ASSERT_TRUE(link(kPreviewStart));
    EXPECT_TRUE(preview_->isPreviewingContainer(text("C1")));
    EXPECT_FALSE(preview_->isPreviewingContainer(text("C2")));
    EXPECT_FALSE(preview_->isPreviewingContainer(nullptr));
    // An end link for another container is refused.
    EXPECT_FALSE(link("tagmanager.c.com.example.app://preview/p?id=C2&tk_preview="));
    EXPECT_TRUE(preview_->isPreviewingContainer(text("C1")));
    // A start link for another container moves preview there.
    ASSERT_TRUE(link("tagmanager.c.com.example.app://preview/p?id=C2&tk_auth=b&tk_preview=3"));
    EXPECT_FALSE(preview_->isPreviewingContainer(text("C1")));
    EXPECT_EQ(state(), "1 /r?id=C2&tk_auth=b&tk_preview=3 C2");
    // Its end link ends preview; the container id stays.
    EXPECT_TRUE(link("tagmanager.c.com.example.app://preview/p?id=C2&tk_preview="));
    // The id is still C2 here, so the next check holds only if isPreviewingContainer looks at more
    // than the id.
    EXPECT_EQ(state(), "0 nil C2");
    EXPECT_FALSE(preview_->isPreviewingContainer(text("C2")));
    preview_->clear();
    EXPECT_EQ(state(), "0 nil nil");
}

TEST_F(TKPreviewTest, ContainerIdIsTheFirstParameterValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"id=C1&tk_auth=a", "C1"}, {"id=&x=1", ""}, {"id=a=b&c", "a"}, {"x=1", "1"}, {"id", "nil"}, {"", "nil"},
    };
    // The parameter's name does not matter: "x=1" gives "1". The value ends at the next "=" or
    // "&", so "id=a=b&c" gives "a". An empty value is an empty text, while a query without "="
    // gives null.
    for (const auto& [query, expected] : cases) {
        const auto found = TKPreviewManager::containerIdForQuery(text(query));
        EXPECT_EQ(found ? found->text() : "nil", expected) << query;
    }
    EXPECT_EQ(TKPreviewManager::containerIdForQuery(nullptr), nullptr);
}

TEST_F(TKPreviewTest, LongLinksAreReadInBoundedTime) {
    // A real link with a long code is taken...
    const std::string code(4000, 'a');
    EXPECT_TRUE(link("tagmanager.c.app://preview/p?id=C1&tk_auth=" + code + "&tk_preview=1"));
    preview_->clear();
    // ...and one made to make the pattern search backtrack is refused, not searched for ever.
    std::string hostile = "tagmanager.c.app://preview/p?id=C1";
    // Each round adds 23 characters, about 69000 in total, and each is a plausible place for the
    // link to end. Only the "x" after the last "tk_preview=" spoils the match.
    for (int i = 0; i < 3000; ++i) hostile += "&tk_auth=a&tk_preview=1";
    hostile += "&tk_preview=x";
    EXPECT_FALSE(link(hostile));
    EXPECT_EQ(state(), "0 nil nil");
}

}  // namespace
