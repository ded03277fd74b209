// The general pasteboard: what it holds, and what it hands to the desktop
// clipboard's hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSMutableString.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIPasteboard.h"

namespace pasteboard_tests {

// Puts strings, URLs and null on the one shared board and reads both getters back, with a
// recording function in the place of the desktop clipboard. The board and its hook outlive a test,
// so the fixture resets both beforehand and removes the hook afterwards.
class PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook goes first, so that emptying the board cannot reach one left by an earlier
        // test.
        UIPasteboard::setSystemClipboardHook({});
        UIPasteboard::generalPasteboard()->setString(nullptr);
    }
    void TearDown() override { UIPasteboard::setSystemClipboardHook({}); }
};

TEST_F(PasteboardTest, HoldsTheLastStringOrURLPutOnIt) {
    const auto board = UIPasteboard::generalPasteboard();
    EXPECT_EQ(board, UIPasteboard::generalPasteboard());
    EXPECT_FALSE(board->string());
    EXPECT_FALSE(board->URL());

    board->setString(NSStr("LH 400"));
    ASSERT_TRUE(board->string());
    EXPECT_EQ(board->string()->text(), "LH 400");
    EXPECT_FALSE(board->URL());

    board->setURL(NSURL::URLWithString("https://example.com/feedback?id=7"));
    ASSERT_TRUE(board->URL());
    EXPECT_EQ(board->URL()->absoluteString()->text(), "https://example.com/feedback?id=7");
    EXPECT_FALSE(board->string()) << "a URL replaces the string";

    board->setString(NSStr("again"));
    EXPECT_FALSE(board->URL()) << "a string replaces the URL";
    // A null URL empties the whole board: the string "again" goes too.
    board->setURL(nullptr);
    EXPECT_FALSE(board->string());
    EXPECT_FALSE(board->URL());
}

TEST_F(PasteboardTest, KeepsACopyOfAMutableString) {
    const auto board = UIPasteboard::generalPasteboard();
    auto text = NSMutableString::stringWithString("gate");
    board->setString(text);
    // Appending after the set tells a copy from a shared object, which would now read "gate 12".
    text->appendString(" 12");
    EXPECT_EQ(board->string()->text(), "gate");
}

TEST_F(PasteboardTest, HandsEachStringAndURLToTheInstalledHookAsText) {
    std::vector<std::string> handed;
    UIPasteboard::setSystemClipboardHook([&handed](const std::string& text) { handed.push_back(text); });
    const auto board = UIPasteboard::generalPasteboard();
    board->setString(NSStr("seat 4C"));
    board->setURL(NSURL::URLWithString("https://example.com/a%20b"));
    board->setString(nullptr);
    // Three sets give two calls: null is not handed on, and the URL keeps its %20 escape.
    EXPECT_EQ(handed, (std::vector<std::string>{"seat 4C", "https://example.com/a%20b"}))
        << "emptying the pasteboard leaves the desktop's clipboard alone";

    // The hook refers to the local vector, so it is removed while that still exists.
    UIPasteboard::setSystemClipboardHook({});
    board->setString(NSStr("kept here only"));
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_EQ(board->string()->text(), "kept here only");
}

}  // namespace pasteboard_tests
