// The flip view: splitting a text into two lines, printing a frame (its
// picture, the cut halves and the layer tree the engine turns), re-stacking
// the deck, and the banner's five frames flipped five times 0.1 s apart with
// the screen probed in the middle of a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "app/animation/FlipDeck.h"
#include "platform/UIKit/Pixels.h"

namespace {

using flip_deck::colourOf;
using flip_deck::FlipDeckTest;
using flip_deck::frameColours;
using uikit_tests::channelDistance;
using uikit_tests::hex;

// Prints texts or pictures into flip views and checks the result at four levels: the frame deck,
// the layer order, the pictures cut for each half, and the composed screen. Decks and layer orders
// are compared as labels such as "F1", listed from the bottom to the top, so the last entry of
// imageStackArray() is the frame that shows. Within a frame, animationImages() holds the halves in
// the reverse order of the sublayers: entry 0 is the bottom or right half, entry 1 the top or
// left. Tests that build several decks clear `names` first, because they expect the labels to
// begin at F1 again.
std::shared_ptr<NSString> text(const std::string& utf8) { return NSString::stringWithText(utf8); }

// A nil string becomes readable text, so a missing line shows up as a failed comparison instead of
// a null dereference.
std::string utf8(const std::shared_ptr<NSString>& string) { return string ? string->UTF8String() : "(nil)"; }

TEST(SplitStringToTwoLines, SplitsAtTheLastFittingSpaceOrInTheMiddle) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::pair<std::string, std::string>> lines;
    };
    const std::string fourteen = "ABCDEFGHIJKLMN";
    const Case cases[] = {
        {"24 units stay on one line", "ABCDE FGHIJ KLMNO PQRSTU", std::nullopt},
        {"25 units split at the last space that fits", "ABCDE FGHIJ KLMNO PQRSTUV", {{"ABCDE FGHIJ KLMNO", "PQRSTUV"}}},
        {"a first word of 24 fills line 1", "ABCDEFGHIJKLMNOPQRSTUVWX YZ", {{"ABCDEFGHIJKLMNOPQRSTUVWX", "YZ"}}},
        {"30 without a space are cut 15 and 15",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
         {{"ABCDEFGHIJKLMNO", "PQRSTUVWXYZ0123"}}},
        {"five words of 3, 11, 5, 4 and 6",
         "NEW INFORMATION ABOUT YOUR FLIGHT",
         {{"NEW INFORMATION ABOUT", "YOUR FLIGHT"}}},
        {"an emoji at the cut moves it left",
         fourteen + "\xF0\x9F\x9B\xAB" + fourteen,
         {{fourteen, "\xF0\x9F\x9B\xAB" + fourteen}}},
        {"a letter with its accent is not parted",
         fourteen + "e\xCC\x81" + fourteen,
         {{fourteen, "e\xCC\x81" + fourteen}}},
        {"long text is not wrapped further",
         "NEW INFORMATION ABOUT YOUR FLIGHT TO OSLO AND BACK AGAIN",
         {{"NEW INFORMATION ABOUT", "YOUR FLIGHT TO OSLO AND BACK AGAIN"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = GenericAnimationView::splitStringToTwoLines(text(c.text));
        // Both optionals must agree before either is read: once this holds, the check on `lines`
        // alone also guards the dereferences of `c.lines` below.
        ASSERT_EQ(lines.has_value(), c.lines.has_value());
        if (!lines) continue;
        EXPECT_EQ(utf8(lines->first), c.lines->first);
        EXPECT_EQ(utf8(lines->second), c.lines->second);
    }
    EXPECT_FALSE(GenericAnimationView::splitStringToTwoLines(nullptr));
}

class FlipViewTest : public FlipDeckTest {
protected:
    // Coordinates are pixels of the cut picture, not points of the view.
    static uint32_t pixelOf(const CGImageRef& image, std::size_t x, std::size_t y) {
        return UIImage::imageWithCGImage(image)->pixelAt(x, y);
    }
};

TEST_F(FlipViewTest, PrintedFramesHaveTheHalvesAndFacesTheEngineTurns) {
    struct Case {
        int type;
        CGSize halfSize;
        CGPoint firstAnchor, secondAnchor;
        CGSize cutPixels;
        CATransform3D backTurn;
    };
    // Both halves sit at position (157.5, 24), the centre of the 315 x 48 banner, and only the
    // anchors set them apart. For the top half the origin is 24 - 1.0 * 24 = 0, for the bottom
    // half 24 - 0 * 24 = 24. Each half therefore turns about the centre line it shares with the
    // other. The cut pictures have two pixels per point: 315 x 24 points become 630 x 48 pixels.
    const Case cases[] = {
        {FlipTypeTopBottom, {315, 24}, {0.5, 1.0}, {0.5, 0.0}, {630, 48}, CATransform3DMakeRotation(M_PI, 1, 0, 0)},
        {FlipTypeLeftRight, {157.5, 48}, {1.0, 0.5}, {0.0, 0.5}, {315, 96}, CATransform3DMakeRotation(M_PI, 0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        names.clear();
        auto view = makeBanner(3, c.type);
        ASSERT_EQ(view->imageStackArray().size(), 3u);
        EXPECT_EQ(view->imageUnitQuantity(), 2);
        EXPECT_EQ(deck(*view), (std::vector<std::string>{"F1", "F2", "F3"}));
        EXPECT_EQ(layerOrder(*view), (std::vector<std::string>{"F1", "F2", "F3"}));
        // The frame printed last is on top, so this is F3 and its colour is entry 2 of
        // frameColours().
        const auto frame = view->imageStackArray().back();
        const auto& root = frame->rootAnimationLayer();
        ASSERT_EQ(root->sublayers().size(), 2u);
        ASSERT_EQ(frame->animationImages().size(), 2u);
        const auto first = root->sublayers()[0], second = root->sublayers()[1];
        EXPECT_EQ(frame->animationImages()[0], second);
        EXPECT_EQ(frame->animationImages()[1], first);
        EXPECT_EQ(frame->lastIndex(), 2);
        for (const auto& [half, anchor] : {std::pair{first, c.firstAnchor}, {second, c.secondAnchor}}) {
            EXPECT_EQ(half->bounds().size, c.halfSize);
            EXPECT_EQ(half->anchorPoint(), anchor);
            EXPECT_EQ(half->position(), CGPointMake(157.5, 24));
            ASSERT_EQ(half->sublayers().size(), 4u);
            // The four faces are, in order, the front picture, the front shade, the back picture
            // and the back shade. All are single-sided and the back pair is turned by half a
            // circle in advance, so the front pair shows up to the vertical and the back pair
            // after it. A double-sided face would show through from the wrong side.
            for (const auto& face : half->sublayers()) {
                EXPECT_EQ(face->frame(), CGRectMake(0, 0, c.halfSize.width, c.halfSize.height));
                EXPECT_FALSE(face->isDoubleSided());
                EXPECT_TRUE(face->masksToBounds());
            }
            const auto& faces = half->sublayers();
            auto picture = as<CGImage>(faces[0]->contents());
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width(), static_cast<std::size_t>(c.cutPixels.width));
            EXPECT_EQ(picture->height(), static_cast<std::size_t>(c.cutPixels.height));
            EXPECT_LE(channelDistance(pixelOf(picture, 4, 4), frameColours()[2]), 1) << hex(pixelOf(picture, 4, 4));
            // A freshly printed frame has nothing on its back yet, and both shades start fully
            // clear so that the resting picture keeps its true colour.
            EXPECT_EQ(faces[2]->contents(), nullptr);
            EXPECT_EQ(faces[2]->transform(), c.backTurn);
            EXPECT_EQ(faces[3]->transform(), c.backTurn);
            for (const auto& shade : {faces[1], faces[3]}) {
                EXPECT_EQ(shade->opacity(), 0);
                EXPECT_TRUE(CGColorEqualToColor(shade->backgroundColor(), UIColor::blackColor()->CGColor()));
            }
        }
        // Takes this banner off before the next type's banner is made.
        view->removeFromSuperview();
    }
}

TEST_F(FlipViewTest, PrintingWithoutTextCutsTheImageAndWithNothingAddsNoFrame) {
    auto view = makeBanner(0);
    EXPECT_FALSE(view->printText(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(view->imageStackArray().empty());

    // A picture of s W x s H pixels: red above the middle, blue below.
    const std::size_t w = 630, h = 96;
    std::vector<uint32_t> pixels(w * h);
    // Rows 0 to 47 are red and rows 48 to 95 blue, so the colour changes exactly where the top and
    // bottom halves are cut.
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) pixels[y * w + x] = y < h / 2 ? 0xffff0000 : 0xff0000ff;
    }
    // At scale 2 the 630 x 96 pixels measure 315 x 48 points, the banner's own size.
    auto picture = std::make_shared<UIImage>(w, h, pixels, 2.0);
    ASSERT_TRUE(view->printText(nullptr, picture, nullptr, nullptr));
    // Without a text the given image itself becomes the template: the comparison is of the
    // pointers, not of the pixels.
    EXPECT_EQ(view->templateImage(), picture);
    ASSERT_EQ(view->imageStackArray().size(), 1u);
    const auto frame = view->imageStackArray().back();
    const auto top = as<CGImage>(frame->animationImages()[1]->sublayers()[0]->contents());
    const auto bottom = as<CGImage>(frame->animationImages()[0]->sublayers()[0]->contents());
    ASSERT_TRUE(top && bottom);
    // The probes are the corners of each 630 x 48 half. A cut one row too high or too low would
    // bring the other colour into row 47 of the top or row 0 of the bottom, and the exact match
    // leaves no room for blending.
    for (std::size_t y : {0u, 47u}) {
        EXPECT_EQ(pixelOf(top, 0, y), 0xffff0000);
        EXPECT_EQ(pixelOf(top, 629, y), 0xffff0000);
        EXPECT_EQ(pixelOf(bottom, 0, y), 0xff0000ff);
        EXPECT_EQ(pixelOf(bottom, 629, y), 0xff0000ff);
    }

    // A type without halves renders the picture but builds no frame.
    auto odd = FlipView::initWithAnimationType(2, CGRectMake(0, 0, 100, 40));
    EXPECT_EQ(odd->imageUnitQuantity(), 0);
    // The return value tells whether a frame was added, not whether something was drawn: the
    // template is set here although the result is false.
    EXPECT_FALSE(odd->printText(text("GATE"), nullptr, UIColor::redColor(), nullptr));
    EXPECT_NE(odd->templateImage(), nullptr);
    EXPECT_TRUE(odd->imageStackArray().empty());
}

TEST_F(FlipViewTest, TextBoxesAre220PointsWideWhateverTheViewsWidth) {
    for (CGFloat width : {315.0, 600.0}) {
        SCOPED_TRACE(width);
        auto view = FlipView::initWithAnimationType(FlipTypeTopBottom, CGRectMake(0, 0, width, 48));
        view->setFontSize(15);
        view->setFont("Helvetica Neue Bold");
        // The offset is in points. With two pixels per point the box begins at column 140 and ends
        // at (70 + 220) * 2 = 580, for both widths.
        view->setTextOffset(CGPointMake(70, 2));
        view->setTextTruncationMode(std::string(kCATruncationEnd));
        ASSERT_TRUE(
            view->printText(text("WWWWWWWWWWWWWWWWWWWW"), nullptr, UIColor::blackColor(), UIColor::whiteColor()));
        const auto image = view->templateImage();
        ASSERT_EQ(image->pixelWidth(), static_cast<std::size_t>(2 * width));
        // Light pixels of the text, by column, on the first line's rows.
        std::size_t firstLit = image->pixelWidth(), lastLit = 0;
        for (std::size_t y = 4; y < 34; ++y) {
            for (std::size_t x = 0; x < image->pixelWidth(); ++x) {
                // Reads the green channel, which is enough for white text on black; the threshold
                // of one half skips the faint edges of the glyphs.
                if (((image->pixelAt(x, y) >> 8) & 0xff) > 0x80) {
                    firstLit = std::min(firstLit, x);
                    lastLit = std::max(lastLit, x);
                }
            }
        }
        EXPECT_GE(firstLit, 140u);
        EXPECT_LT(lastLit, 580u);  // 70 + 220 points
        // This also catches a picture with no lit pixel at all: the start values would pass the
        // two checks above, but lastLit would still be 0.
        EXPECT_GT(lastLit, 500u);  // the line runs up to the box's end
    }
}

// A printed picture keeps its pixels: printing again into the same view
// leaves the earlier picture and the halves cut from it as they were, and the
// same print in a fresh view gives the same pixels again.
TEST_F(FlipViewTest, EachPrintedPictureKeepsItsOwnPixels) {
    // Copies row by row and takes only width * 4 bytes of each, because bytesPerRow() may include
    // padding that is not part of the picture.
    auto bytesOf = [](const CGImageRef& image) {
        std::vector<uint8_t> bytes;
        for (std::size_t y = 0; y < image->height(); ++y) {
            const uint8_t* row = image->bytes() + y * image->bytesPerRow();
            bytes.insert(bytes.end(), row, row + image->width() * 4);
        }
        return bytes;
    };
    auto print = [](FlipView& view, const char* line, const std::shared_ptr<UIColor>& background) {
        return view.printText(text(line), nullptr, background, UIColor::whiteColor());
    };
    auto view = makeBanner(0);
    ASSERT_TRUE(print(*view, "NEW INFORMATION ABOUT YOUR FLIGHT", UIColor::blueColor()));
    const auto first = view->templateImage()->CGImage();
    const auto firstTop = as<CGImage>(view->imageStackArray().back()->animationImages()[1]->sublayers()[0]->contents());
    ASSERT_TRUE(first && firstTop);
    // The bytes are copied before the second print. Comparing the images themselves afterwards
    // would miss a change, since a reused buffer would equal itself.
    const auto firstBytes = bytesOf(first), firstTopBytes = bytesOf(firstTop);

    ASSERT_TRUE(print(*view, "GATE CHANGED TO B12 FOR YOUR FLIGHT", UIColor::redColor()));
    const auto second = view->templateImage()->CGImage();
    ASSERT_TRUE(second);
    // Proves that the second print drew something different; otherwise the two checks below would
    // hold even if the pixels were shared.
    EXPECT_NE(bytesOf(second), firstBytes);
    EXPECT_EQ(bytesOf(first), firstBytes);
    EXPECT_EQ(bytesOf(firstTop), firstTopBytes);

    auto fresh = makeBanner(0);
    ASSERT_TRUE(print(*fresh, "NEW INFORMATION ABOUT YOUR FLIGHT", UIColor::blueColor()));
    EXPECT_EQ(bytesOf(fresh->templateImage()->CGImage()), firstBytes);
}

TEST_F(FlipViewTest, PrintingTwoBoxesRendersWithoutAFrame) {
    auto view = makeBanner(1);
    view->setTextInset(CGPointMake(4, 2));
    ASSERT_TRUE(
        view->printTopText(text("GATE 7"), text("BOARDING"), nullptr, UIColor::blueColor(), UIColor::whiteColor()));
    EXPECT_EQ(view->templateImage()->pixelWidth(), 630u);
    // The count is still the one frame makeBanner(1) printed: printTopText replaces the template
    // but does not add to the deck.
    EXPECT_EQ(view->imageStackArray().size(), 1u);
    auto fallback = std::make_shared<UIImage>(2, 2, std::vector<uint32_t>(4, 0xff00ff00), 1.0);
    // Without a top text the image is used as it is and the bottom text has no effect.
    EXPECT_TRUE(view->printTopText(nullptr, text("IGNORED"), fallback, nullptr, nullptr));
    EXPECT_EQ(view->templateImage(), fallback);
    EXPECT_FALSE(view->printTopText(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(FlipViewTest, AFontTheTableLacksPrintsInTheDefaultWithOneLogLine) {
    // The same texts in the default font and in a name the table lacks: the
    // pictures are alike, and the unknown name is logged once, not per line
    // or per printing.
    auto print = [](std::optional<std::string> font) {
        // Each call makes a new view, so the single log line expected below must hold across views
        // as well as across the lines and prints of one view.
        auto view = FlipView::initWithAnimationType(FlipTypeTopBottom, CGRectMake(0, 0, 315, 48));
        view->setFontSize(15);
        view->setFont(std::move(font));
        EXPECT_TRUE(view->printText(text("NEW INFORMATION ABOUT YOUR FLIGHT"), nullptr, UIColor::blackColor(),
                                    UIColor::whiteColor()));
        EXPECT_TRUE(view->printTopText(text("GATE 7"), text("BOARDING"), nullptr, UIColor::blackColor(),
                                       UIColor::whiteColor()));
        // The template is that of the later print, so the pixel comparison below is between the
        // two-box pictures.
        return view->templateImage();
    };
    // Printed before the capture begins, so nothing it logs can enter the count.
    const auto expected = print("Helvetica");
    ::testing::internal::CaptureStderr();
    const auto first = print("Flight Board Sans");
    const auto again = print("Flight Board Sans");
    // Ends the capture before the first ASSERT, which could otherwise leave the test with stderr
    // still redirected.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(expected && first && again);
    EXPECT_EQ(first->pixelWidth(), expected->pixelWidth());
    bool alike = true;
    for (std::size_t y = 0; y < expected->pixelHeight() && alike; ++y)
        for (std::size_t x = 0; x < expected->pixelWidth() && alike; ++x)
            alike = first->pixelAt(x, y) == expected->pixelAt(x, y);
    EXPECT_TRUE(alike);
    std::size_t lines = 0;
    // Counts occurrences of the name; starting the next search one character further on keeps it
    // from finding the same match again.
    for (std::size_t at = log.find("Flight Board Sans"); at != std::string::npos;
         at = log.find("Flight Board Sans", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

TEST_F(FlipViewTest, RearrangeLayersFollowsItsTable) {
    struct Case {
        int frames;
        int direction, code;
        std::vector<std::string> layers, deckAfter;
    };
    // Code 3 changes both the layers and the deck: direction 2 brings the bottom frame to the top,
    // direction 1 sends the top frame to the bottom. The pair (2, 1) moves only the layer, raising
    // the bottom frame to just below the top one while the deck keeps its order. With two frames
    // it is already there, so nothing changes. The other pairs listed leave both orders alone.
    const Case cases[] = {
        {3, 2, 1, {"F2", "F1", "F3"}, {"F1", "F2", "F3"}},
        {3, 2, 3, {"F2", "F3", "F1"}, {"F2", "F3", "F1"}},
        {3, 1, 3, {"F3", "F1", "F2"}, {"F3", "F1", "F2"}},
        {3, 1, 2, {"F1", "F2", "F3"}, {"F1", "F2", "F3"}},
        {3, 1, 1, {"F1", "F2", "F3"}, {"F1", "F2", "F3"}},
        {3, 3, 3, {"F1", "F2", "F3"}, {"F1", "F2", "F3"}},
        {2, 2, 1, {"F1", "F2"}, {"F1", "F2"}},
        {2, 2, 2, {"F1", "F2"}, {"F1", "F2"}},
        {2, 2, 3, {"F2", "F1"}, {"F2", "F1"}},
        {2, 1, 3, {"F2", "F1"}, {"F2", "F1"}},
        {1, 1, 3, {"F1"}, {"F1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.direction) + " : " +
                     std::to_string(c.code));
        names.clear();
        auto view = makeBanner(c.frames);
        view->rearrangeLayers(c.direction, c.code);
        EXPECT_EQ(layerOrder(*view), c.layers);
        EXPECT_EQ(deck(*view), c.deckAfter);
        view->removeFromSuperview();
    }
    // (2, 2) puts a raised bottom frame back below the second.
    names.clear();
    // Four frames tell apart two places that coincide with three: F1 lands directly below the top
    // frame F4, not merely one step up above F2.
    auto view = makeBanner(4);
    view->rearrangeLayers(2, 1);
    EXPECT_EQ(layerOrder(*view), (std::vector<std::string>{"F2", "F3", "F1", "F4"}));
    view->rearrangeLayers(2, 2);
    EXPECT_EQ(layerOrder(*view), (std::vector<std::string>{"F1", "F2", "F3", "F4"}));
}

// The banner's five frames flipped five times, 0.1 s apart, as the drop-down
// banner runs them; the screen is probed in the middle of the first step.
TEST_F(FlipViewTest, BannerFlipsThroughItsFiveFrames) {
    auto view = makeBanner(5);
    auto engine = makeEngine(view);
    engine->setController(nullptr);  // the banner takes no reports
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // Takes a point of the banner, converts it to window points and then to screen pixels. Each
    // call composes a new snapshot, so the result belongs to the clock's current time.
    auto probe = [&](CGFloat x, CGFloat y) {
        const CGPoint point = view->convertPointToView(CGPointMake(x, y), nullptr);
        return UIImage::imageWithCGImage(app->snapshot())
            ->pixelAt(static_cast<std::size_t>(point.x * scale), static_cast<std::size_t>(point.y * scale));
    };
    const uint32_t f4 = frameColours()[3], f5 = frameColours()[4];
    EXPECT_LE(channelDistance(probe(30, 3), f5), 2) << hex(probe(30, 3));
    EXPECT_LE(channelDistance(probe(30, 45), f5), 2) << hex(probe(30, 45));

    ASSERT_TRUE(engine->startAnimation(1));
    app->advance(0.04);
    // The top half of F5 has turned part of the way down: F4's top half shows
    // along the top edge, the turning half (darkened by its front shade) just
    // above the centre line, and F5's bottom half is untouched.
    const uint32_t top = probe(30, 2), aboveCentre = probe(30, 22), below = probe(30, 40);
    EXPECT_LE(channelDistance(top, f4), 2) << hex(top);
    EXPECT_GT(channelDistance(aboveCentre, f5), 20) << hex(aboveCentre);
    // Halves each colour channel: the mask clears the bit that the shift carries over from the
    // neighbouring channel. For example 0xff8040 becomes 0x7f4020. The turning half should be near
    // this half-dark colour.
    EXPECT_LT(channelDistance(aboveCentre, 0xff000000 | ((f5 >> 1) & 0x7f7f7f)), 24) << hex(aboveCentre);
    EXPECT_LE(channelDistance(below, f5), 2) << hex(below);
    app->advance(0.03);
    // Past the vertical: the back face shows F4's bottom half below the centre line.
    const uint32_t belowCentre = probe(30, 27);
    EXPECT_LE(channelDistance(probe(30, 2), f4), 2);
    // The alpha is forced to opaque so that only the colour counts. The limit is wide because the
    // back face is still partly shaded at 0.07 s; the next check makes sure the colour is not
    // simply F5's.
    EXPECT_LT(channelDistance(belowCentre | 0xff000000, f4), 80) << hex(belowCentre);
    EXPECT_GT(channelDistance(belowCentre, f5), 40) << hex(belowCentre);

    // Each row is the one before with its last entry moved to the front: the frame that was on top
    // goes to the bottom. After five flips the five frames are back in their first order.
    const std::vector<std::vector<std::string>> decks = {{"F5", "F1", "F2", "F3", "F4"},
                                                         {"F4", "F5", "F1", "F2", "F3"},
                                                         {"F3", "F4", "F5", "F1", "F2"},
                                                         {"F2", "F3", "F4", "F5", "F1"},
                                                         {"F1", "F2", "F3", "F4", "F5"}};
    app->advance(0.03);  // the first step has ended (0.1 s)
    for (std::size_t flip = 0; flip < decks.size(); ++flip) {
        SCOPED_TRACE("flip " + std::to_string(flip + 1));
        // The first flip was started and run to its end above, in steps of 0.04, 0.03 and 0.03 s,
        // so only the later ones are started here.
        if (flip > 0) {
            ASSERT_TRUE(engine->startAnimation(1));
            app->advance(0.1);
        }
        EXPECT_EQ(deck(*view), decks[flip]);
        EXPECT_EQ(layerOrder(*view), decks[flip]);
        // The frame on top shows its own colour on both faces and on screen.
        const auto& shown = view->imageStackArray().back();
        // The label gives the colour: "F4" without its letter is 4, which is entry 3.
        const uint32_t colour = frameColours()[std::stoi(names.at(shown.get()).substr(1)) - 1];
        for (const auto& half : shown->animationImages()) {
            EXPECT_LE(channelDistance(pixelOf(as<CGImage>(half->sublayers()[0]->contents()), 20, 10), colour), 1);
        }
        // Heights 10 and 40 lie on either side of the centre line at 24, so both halves of the
        // shown frame are checked on screen.
        EXPECT_LE(channelDistance(probe(30, 10), colour), 2) << hex(probe(30, 10));
        EXPECT_LE(channelDistance(probe(30, 40), colour), 2) << hex(probe(30, 40));
    }
}

}  // namespace
