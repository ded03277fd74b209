// Navigation bars: the layout of items, titles and the back button by frames,
// the back button's title and background image, the cross-fade of an
// animated push, taps on the back button, the background drawn from the bar's
// values, the appearance proxy and the class-wide drawing, and one golden of a
// bar with a background image and custom items.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINib.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/Pixels.h"

namespace navigation_bar_tests {

using basic_view_pixels::renderView;
using basic_view_pixels::solidImage;
using uikit_tests::channelDistance;
using uikit_tests::hex;
using uikit_tests::kBlack;
using uikit_tests::kBlue;
using uikit_tests::kGreen;
using uikit_tests::kRed;
using uikit_tests::kWhite;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

// Puts the proxies and the class-wide drawing back as they were.
void resetBarLooks() {
    // Each setter given nullptr clears its stored value. These three are the shared looks that the
    // tests below change; a test that changes a further one needs its reset here, or the value
    // stays set for the tests that run after it.
    UINavigationBar::appearance().setBackgroundImage(nullptr, UIBarMetricsDefault);
    UIBarButtonItem::appearance().setBackButtonBackgroundImage(nullptr, UIControlStateNormal, UIBarMetricsDefault);
    UINavigationBar::setClassDrawRect(nullptr);
}

// The looks are shared by the whole process, so the reset belongs in TearDown, which gtest runs
// even when a failed ASSERT leaves the test body early.
class NavigationBar : public ::testing::Test {
protected:
    void SetUp() override {
        controller_log::registerScreenTestsApp();
        // The root maker is shared state too. Clearing it keeps a maker set by an earlier test
        // from supplying a root controller to the apps that tests here start.
        controller_log::rootMaker() = nullptr;
    }
    void TearDown() override { resetBarLooks(); }
};

// The expected frames below assume this size: 320 points wide for the horizontal positions and 44
// high for the vertical centring.
std::shared_ptr<UINavigationBar> makeBar() { return UIView::make<UINavigationBar>(CGRectMake(0, 0, 320, 44)); }

// The origin is zero, so any other origin read after layout was put there by the bar.
std::shared_ptr<UIView> box(CGFloat width, CGFloat height) { return UIView::make(CGRectMake(0, 0, width, height)); }

// Gives a frame as "x y; width height". %g drops trailing zeros, so 67.5 and 2 print exactly as
// the tables write them. A null view gives "(none)", which lets a table row state that an item has
// no view.
std::string frameText(const std::shared_ptr<UIView>& view) {
    if (!view) return "(none)";
    const CGRect f = view->frame();
    char text[96];
    std::snprintf(text, sizeof text, "%g %g; %g %g", f.origin.x, f.origin.y, f.size.width, f.size.height);
    return text;
}

// The bar's subviews that are buttons or labels made by the bar, and the
// text they show.
std::shared_ptr<UIButton> backButtonOf(const UINavigationBar& bar) {
    // Returns the first UIButton among the direct subviews. A custom item whose view is a UIButton
    // would match as well, so tests that use this helper give their custom items plain boxes.
    for (const auto& view : bar.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(view)) return button;
    }
    return nullptr;
}

std::shared_ptr<UILabel> titleLabelOf(const UINavigationBar& bar) {
    // Returns the first label in subview order. While titles cross-fade the bar holds two labels,
    // so a test that needs a certain one then must look for it by its text.
    for (const auto& view : bar.subviews()) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view)) return label;
    }
    return nullptr;
}

// Makes a nil string visible as "(nil)" instead of dereferencing it, so a missing title shows up
// as a readable mismatch.
std::string text(const std::shared_ptr<NSString>& value) { return value ? value->text() : "(nil)"; }

// Items at the edges, the title centred and kept clear of them.
TEST_F(NavigationBar, PlacesItemsAtTheEdgesAndTheTitleCentredBetweenThem) {
    struct Case {
        const char* name;
        std::shared_ptr<UIBarButtonItem> left, right;
        std::string leftFrame, rightFrame, titleFrame;
    };
    // Each call makes a new item around a new box, so no item or view is shared between rows, and
    // each row can use its own bar.
    const auto custom = [](CGFloat width) { return UIBarButtonItem::initWithCustomView(box(width, 30)); };
    // A fixed space has a width but no view. It therefore reports "(none)" as its frame, yet it
    // pushes the title aside just as a custom view of the same width does.
    auto space = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFixedSpace, nullptr, "");
    space->setWidth(100);
    // Items sit 8 points from the edges, and the title keeps 8 points clear of them. Alone it is
    // centred: (320 - 185) / 2 = 67.5. A left item 100 wide ends at 108, so the title moves to
    // 116. A right one starts at 212, so the title must end at 204 and starts at 204 - 185 = 19.
    // With both, 204 - 116 = 88 points are left and the title is narrowed to that.
    const Case cases[] = {
        {"title view alone", nullptr, nullptr, "(none)", "(none)", "67.5 2; 185 40"},
        {"small items", custom(40), custom(50), "8 7; 40 30", "262 7; 50 30", "67.5 2; 185 40"},
        {"wide left item", custom(100), nullptr, "8 7; 100 30", "(none)", "116 2; 185 40"},
        {"wide right item", nullptr, custom(100), "(none)", "212 7; 100 30", "19 2; 185 40"},
        {"no room: narrowed", custom(100), custom(100), "8 7; 100 30", "212 7; 100 30", "116 2; 88 40"},
        {"fixed space", space, nullptr, "(none)", "(none)", "116 2; 185 40"},
    };
    for (const auto& c : cases) {
        auto bar = makeBar();
        auto item = std::make_shared<UINavigationItem>();
        const auto titleView = box(185, 40);
        item->setTitleView(titleView);
        item->setLeftBarButtonItem(c.left);
        item->setRightBarButtonItem(c.right);
        // The item is complete before the push, and layoutIfNeeded then forces the layout at once,
        // because the frames are read without an app or a run loop.
        bar->pushNavigationItem(item, false);
        bar->layoutIfNeeded();
        EXPECT_EQ(frameText(c.left ? c.left->view() : nullptr), c.leftFrame) << c.name;
        EXPECT_EQ(frameText(c.right ? c.right->view() : nullptr), c.rightFrame) << c.name;
        EXPECT_EQ(frameText(titleView), c.titleFrame) << c.name;
        EXPECT_EQ(titleView->superview(), bar) << c.name;
        // Counts the views the bar should hold: the title view, plus one for each side item that
        // has a view. The fixed space adds nothing, so its row expects 1, while the row of small
        // items expects 3.
        const std::size_t views = 1 + (c.left && c.left->view() ? 1 : 0) + (c.right && c.right->view() ? 1 : 0);
        EXPECT_EQ(bar->subviews().size(), views) << c.name << ": no back button, no title label";
    }
}

// The back button shows the item below's back item title, else its title,
// else "Back"; the top item's left item or hidesBackButton remove it.
TEST_F(NavigationBar, BackButtonTitleAndWhatHidesIt) {
    struct Case {
        const char* name;
        // Runs after both items are already on the bar, so each row also tests that the bar
        // notices later changes to its items.
        std::function<void(UINavigationItem& below, UINavigationItem& top)> setUp;
        const char* shown;  // nullptr: no back button
    };
    const Case cases[] = {
        {"the title below", [](UINavigationItem&, UINavigationItem&) {}, "Welcome"},
        {"the back item's title",
         [](UINavigationItem& below, UINavigationItem&) {
             // The below item is still titled "Welcome" here, so the result "Home" shows that the
             // back item's title comes first.
             below.setBackBarButtonItem(
                 UIBarButtonItem::initWithTitle("Home", UIBarButtonItemStyleBordered, nullptr, ""));
         },
         "Home"},
        {"no title below", [](UINavigationItem& below, UINavigationItem&) { below.setTitle(""); }, "Back"},
        {"hidden by the top item",
         [](UINavigationItem&, UINavigationItem& top) {
             // The back item set on the top item has no effect on this button: a back item names
             // the button that leads back to its own item, which here would be shown under a
             // further push.
             top.setHidesBackButton(true);
             top.setBackBarButtonItem(UIBarButtonItem::initWithTitle(" ", UIBarButtonItemStyleBordered, nullptr, ""));
         },
         nullptr},
        {"replaced by a left item",
         [](UINavigationItem&, UINavigationItem& top) {
             top.setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(box(30, 30)));
         },
         nullptr},
    };
    for (const auto& c : cases) {
        auto bar = makeBar();
        auto below = UINavigationItem::initWithTitle("Welcome");
        auto top = UINavigationItem::initWithTitle("Log in");
        // The last item of the list is the top one, so "Log in" gives the title and "Welcome"
        // gives the back button.
        bar->setItems({below, top}, false);
        c.setUp(*below, *top);  // changes after the push reach the bar too
        bar->layoutIfNeeded();
        const auto back = backButtonOf(*bar);
        if (!c.shown) {
            // Rows without a back button end here, since the remaining checks read the button's
            // frame and title.
            EXPECT_EQ(back, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(text(back->currentTitle()), c.shown) << c.name;
        EXPECT_EQ(back->frame().origin.x, kUINavigationBarEdgeMargin) << c.name;
        EXPECT_EQ(back->frame().size.height, kUIBarButtonItemHeight) << c.name;
        const auto title = titleLabelOf(*bar);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(text(title->text()), "Log in");
        // The title starts at or after the back button's right edge plus the gap. This is a lower
        // bound, because a short title can stay centred further to the right.
        EXPECT_GE(title->frame().origin.x, CGRectGetMaxX(back->frame()) + kUINavigationBarTitleGap) << c.name;
    }
}

// The back button's background: the back item's own image, else the
// appearance proxy's; its height is the image's.
TEST_F(NavigationBar, BackButtonBackgroundFromItemOrProxy) {
    // The sizes are in pixels at scale 2, so this image is 20 x 16 points and the next one 20 x
    // 24. The different heights tell the two images apart in the button's frame.
    const auto proxyImage = solidImage(40, 32, 2, kBlue);
    const auto ownImage = solidImage(40, 48, 2, kGreen);
    UIBarButtonItem::appearance().setBackButtonBackgroundImage(proxyImage, UIControlStateNormal, UIBarMetricsDefault);

    auto bar = makeBar();
    auto below = UINavigationItem::initWithTitle("Welcome");
    bar->setItems({below, UINavigationItem::initWithTitle("Log in")}, false);
    auto back = backButtonOf(*bar);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->buttonType(), UIButtonTypeCustom);
    EXPECT_EQ(back->backgroundImageForState(UIControlStateNormal), proxyImage);
    // Compares just the origin, as the rest of the text holds the button's size. With a height of
    // 16 in a bar of 44, y is (44 - 16) / 2 = 14.
    EXPECT_EQ(frameText(back).substr(0, 5), "8 14;") << "16 points high, centred";

    auto backItem = UIBarButtonItem::initWithTitle("Home", UIBarButtonItemStyleBordered, nullptr, "");
    backItem->setBackButtonBackgroundImage(ownImage, UIControlStateNormal, UIBarMetricsDefault);
    // The item is already on the bar, so this change has to reach the button on show. The button
    // is looked up again afterwards, because the bar may have replaced it.
    below->setBackBarButtonItem(backItem);
    back = backButtonOf(*bar);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->backgroundImageForState(UIControlStateNormal), ownImage);
    // 48 pixels at scale 2 make 24 points, so the height now follows the item's own image and no
    // longer the proxy's 16.
    EXPECT_EQ(back->frame().size.height, 24);
    bar->setTintColor(UIColor::redColor());
    EXPECT_EQ(backButtonOf(*bar)->titleColorForState(UIControlStateNormal), UIColor::redColor())
        << "the title in the bar's tint";
    // Images are kept per control state: asking for the highlighted one gives null and does not
    // fall back to the image set for the normal state.
    EXPECT_EQ(backItem->backButtonBackgroundImageForState(UIControlStateHighlighted, UIBarMetricsDefault), nullptr);
}

// An item belongs to at most one bar and appears there once. A push or a new list that breaks this
// raises before anything is changed.
TEST_F(NavigationBar, ItemsOnlyOnOneBarAndBadInputRaises) {
    auto bar = makeBar();
    auto item = UINavigationItem::initWithTitle("One");
    bar->pushNavigationItem(item, false);
    EXPECT_EQ(item->navigationBar(), bar);
    EXPECT_RAISES(NSInvalidArgumentException, bar->pushNavigationItem(item, false));
    // The second bar is empty, so it is the item's link to its first bar that makes this push
    // fail.
    EXPECT_RAISES(NSInvalidArgumentException, makeBar()->pushNavigationItem(item, false));
    EXPECT_RAISES(NSInvalidArgumentException, bar->pushNavigationItem(nullptr, false));
    auto other = UINavigationItem::initWithTitle("Two");
    // Neither entry is on a bar yet; the list is refused because it names the same item twice.
    EXPECT_RAISES(NSInvalidArgumentException, bar->setItems({other, other}, false));
    EXPECT_EQ(bar->items().size(), 1u) << "nothing changed by the refused calls";
    EXPECT_RAISES(NSInvalidArgumentException, bar->setBackgroundImage(nullptr, static_cast<UIBarMetrics>(7)));

    // A bar gives up even its last item, unlike a navigation controller, which keeps its root.
    // Popping clears the item's link to the bar, and that link is what blocked the second bar
    // above.
    EXPECT_EQ(bar->popNavigationItemAnimated(false), item);
    EXPECT_EQ(item->navigationBar(), nullptr);
    EXPECT_EQ(bar->popNavigationItemAnimated(false), nullptr);
    EXPECT_TRUE(bar->subviews().empty());
    makeBar()->pushNavigationItem(item, false);  // free again
}

// An animated push cross-fades: the old title fades out and leaves when the
// transition ends, the new one fades in.
TEST_F(NavigationBar, AnimatedPushCrossFadesTheTitles) {
    // The app supplies the window the bar is shown in and a clock that the test moves with
    // advance, so the fade can be examined at a chosen moment.
    UITestApp app("ScreenTestsApp");
    auto bar = makeBar();
    app.window()->addSubview(bar);
    bar->pushNavigationItem(UINavigationItem::initWithTitle("First"), false);
    // Holding the label here keeps it alive after the bar has dropped it, so its superview can
    // still be checked at the end.
    const auto first = titleLabelOf(*bar);
    bar->pushNavigationItem(UINavigationItem::initWithTitle("Second"), true);
    std::shared_ptr<UILabel> second;
    // Both titles are subviews during the fade, so the new label is picked by its text and not by
    // its position.
    for (const auto& view : bar->subviews()) {
        auto label = std::dynamic_pointer_cast<UILabel>(view);
        if (label && text(label->text()) == "Second") second = label;
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->superview(), bar) << "still there while it fades";
    app.advance(kUINavigationBarTransitionDuration / 2);
    // The presentation layer carries the value on screen at this moment, whereas the layer itself
    // holds the value the animation ends with. The range from 0.2 to 0.8 accepts any reasonable
    // timing curve around one half.
    const auto fadingOut = first->layer()->presentationLayer()->opacity();
    const auto fadingIn = second->layer()->presentationLayer()->opacity();
    EXPECT_GT(fadingOut, 0.2);
    EXPECT_LT(fadingOut, 0.8);
    EXPECT_GT(fadingIn, 0.2);
    EXPECT_LT(fadingIn, 0.8);
    // Together with the half step above, this makes one and a half durations, safely past the end,
    // so the clean-up that removes the old label has run.
    app.advance(kUINavigationBarTransitionDuration);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->alpha(), 1);
    const auto back = backButtonOf(*bar);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text(back->currentTitle()), "First");
}

// A custom view faded out and shown again before the fade ends stays, shown
// again with or without animation.
TEST_F(NavigationBar, ViewShownAgainDuringAFadeStays) {
    // Each round builds a new app and bar, so that neither way of popping starts from views or
    // animations left by the other.
    for (const bool animatedPop : {true, false}) {
        UITestApp app("ScreenTestsApp");
        auto bar = makeBar();
        app.window()->addSubview(bar);
        auto root = UINavigationItem::initWithTitle("Root");
        const auto menu = box(40, 30);
        root->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(menu));
        bar->pushNavigationItem(root, false);
        // The animated push starts to fade out the root's menu box, and the end of that fade would
        // normally remove the box from the bar.
        bar->pushNavigationItem(UINavigationItem::initWithTitle("Pushed"), true);
        app.advance(0.1);
        (void)bar->popNavigationItemAnimated(animatedPop);
        // Runs past the ends of both transitions. If the end of the interrupted push still removed
        // the box, it would have no superview by now; if its fade still counted, the alpha would
        // not be 1.
        app.advance(1);
        EXPECT_EQ(menu->superview(), bar) << animatedPop;
        EXPECT_EQ(menu->alpha(), 1) << animatedPop;
        EXPECT_EQ(frameText(menu), "8 7; 40 30") << animatedPop;
    }
}

// The back button pops the top item, unless the delegate says no.
TEST_F(NavigationBar, BackButtonTapPopsUnlessTheDelegateRefuses) {
    class Refusing : public UINavigationBarDelegate {
    public:
        std::vector<std::string> asked;
        bool answer = false;
        // Called with the item about to be popped. Recording its title lets the test check both
        // how often the bar asks and which item it names.
        bool navigationBarShouldPopItem(UINavigationBar&, UINavigationItem& item) override {
            asked.push_back(text(item.title()));
            return answer;
        }
    };
    UITestApp app("ScreenTestsApp");
    auto bar = makeBar();
    bar->setFrame(CGRectMake(0, 20, 320, 44));
    app.window()->addSubview(bar);
    bar->setItems({UINavigationItem::initWithTitle("One"), UINavigationItem::initWithTitle("Two"),
                   UINavigationItem::initWithTitle("Three")},
                  false);
    // No delegate is set yet, so the tap pops without asking.
    app.tap(backButtonOf(*bar));
    // The pop has to finish before the next lookup, since views of the old state may stay in the
    // bar while it fades.
    app.advance(1);
    ASSERT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(text(bar->topItem()->title()), "Two");

    auto delegate = std::make_shared<Refusing>();
    bar->setDelegate(delegate);
    app.tap(backButtonOf(*bar));
    // One entry means one question for one tap, and it names the top item, not the one below that
    // would be shown next. The stack keeps its two items.
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"Two"});
    EXPECT_EQ(bar->items().size(), 2u);
    delegate->answer = true;
    app.tap(backButtonOf(*bar));
    app.advance(1);
    EXPECT_EQ(bar->items().size(), 1u);
    // With one item left there is nothing to go back to, so the bar has no back button.
    EXPECT_EQ(backButtonOf(*bar), nullptr);
}

// The background: the bar's image, else the proxy's, else the bar tint,
// else the style's colour; the class-wide drawing replaces all of it.
TEST_F(NavigationBar, BackgroundFromImageProxyTintOrStyle) {
    struct Case {
        const char* name;
        std::function<void(UINavigationBar&)> setUp;
        // Written as 0xAARRGGBB, so 0xfff7f7f7 is an opaque light grey.
        uint32_t expected;
    };
    // Most rows set a losing value along with the winning one, so a wrong order of precedence
    // shows as a wrong colour and not as a lucky match.
    const Case cases[] = {
        {"default style", [](UINavigationBar&) {}, 0xfff7f7f7},
        {"black style", [](UINavigationBar& bar) { bar.setBarStyle(UIBarStyleBlack); }, kBlack},
        {"bar tint", [](UINavigationBar& bar) { bar.setBarTintColor(UIColor::redColor()); }, kRed},
        {"own image over the tint",
         [](UINavigationBar& bar) {
             bar.setBarTintColor(UIColor::redColor());
             bar.setBackgroundImage(solidImage(4, 4, 1, kGreen), UIBarMetricsDefault);
         },
         kGreen},
        {"proxy image",
         [](UINavigationBar& bar) {
             // The tint is the bar's own and the image comes from the proxy; the image still wins,
             // so the kind of value counts before its source. The proxy is changed after the bar
             // was made, so the bar must consult it later than at its creation.
             bar.setBarTintColor(UIColor::redColor());
             UINavigationBar::appearance().setBackgroundImage(solidImage(4, 4, 1, kBlue), UIBarMetricsDefault);
         },
         kBlue},
        {"own image over the proxy's",
         [](UINavigationBar& bar) {
             UINavigationBar::appearance().setBackgroundImage(solidImage(4, 4, 1, kBlue), UIBarMetricsDefault);
             bar.setBackgroundImage(solidImage(4, 4, 1, kGreen), UIBarMetricsDefault);
         },
         kGreen},
        {"landscape image only",
         [](UINavigationBar& bar) { bar.setBackgroundImage(solidImage(4, 4, 1, kGreen), UIBarMetricsLandscapePhone); },
         0xfff7f7f7},
        {"class-wide drawing",
         [](UINavigationBar& bar) {
             // The green image would win over everything else, so a blue result proves that the
             // class-wide drawing takes its place.
             bar.setBackgroundImage(solidImage(4, 4, 1, kGreen), UIBarMetricsDefault);
             UINavigationBar::setClassDrawRect([](UINavigationBar& drawn, CGRect) {
                 UIColor::blueColor()->setFill();
                 UIRectFill(drawn.bounds());
             });
         },
         kBlue},
    };
    for (const auto& c : cases) {
        auto bar = makeBar();
        c.setUp(*bar);
        const auto image = renderView(bar);
        // The picture has two pixels per point, 640 x 88 in all. The points tested are near the
        // top left corner, in the middle and near the bottom right corner, so an image that is not
        // spread over the whole bar fails. A difference of 1 allows for rounding.
        for (const auto& [x, y] : {std::pair{2, 2}, std::pair{320, 44}, std::pair{637, 85}}) {
            EXPECT_LE(channelDistance(image->pixelAt(x, y), c.expected), 1)
                << c.name << " at " << x << "," << y << ": " << hex(image->pixelAt(x, y));
        }
        // TearDown runs once, after the last row, so each row must clean up for itself. Otherwise
        // the blue proxy image would still be set in the landscape row, which expects the style's
        // grey.
        resetBarLooks();
    }
}

// A compiled interface file of one navigation bar with these properties
// (the compiler's output, written out as an XML property list).
std::shared_ptr<UINavigationBar> loadBar(const std::string& properties) {
    // The properties are pasted in as raw XML, so they must be well-formed pairs of key and value;
    // an empty string gives a bar with no properties. The bar is the sole object, hence index 0
    // below.
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>version</key><integer>1</integer><key>file</key><string>Bar.ui.json</string>"
        "<key>objects</key><array><dict><key>id</key><string>bar</string>"
        "<key>class</key><string>UINavigationBar</string><key>properties</key><dict>" +
        properties + "</dict></dict></array><key>outlets</key><array/><key>actions</key><array/></dict></plist>";
    auto data = NSData::dataWithBytes(plist.data(), plist.size());
    auto objects = UINib::nibWithData(data, nullptr)->instantiateWithOwner(nullptr, nullptr);
    return as<UINavigationBar>(objects->objectAtIndex(0));
}

TEST_F(NavigationBar, ReadFromAnInterfaceFile) {
    // The plist names its class by a string, so the UIKit classes are registered before the first
    // load.
    UIKitRegisterClasses();
    const auto dressed = loadBar(
        "<key>frame</key><array><real>0</real><real>20</real><real>320</real><real>44</real></array>"
        "<key>barStyle</key><integer>1</integer>"
        "<key>tintColor</key><array><real>1</real><real>0</real><real>0</real><real>1</real></array>"
        "<key>barTintColor</key><array><real>0</real><real>0</real><real>1</real><real>1</real></array>"
        "<key>translucent</key><false/>");
    ASSERT_NE(dressed, nullptr);
    EXPECT_EQ(frameText(dressed), "0 20; 320 44");
    EXPECT_EQ(dressed->barStyle(), UIBarStyleBlack);
    // The file sets both the black style and a blue bar tint, and the tint wins here as it does
    // for a bar made in code.
    EXPECT_EQ(hex(renderView(dressed)->pixelAt(4, 4)), hex(kBlue)) << "the bar tint";
    CGFloat r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(dressed->tintColor()->getRed(&r, &g, &b, &a));
    // Red is stored as 1, 0, 0, 1, so the four channels add up to 2; the next check makes sure
    // that red is one of the full ones.
    EXPECT_EQ(r + g + b + a, 2);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(dressed->isTranslucent());

    // With no properties the bar keeps its defaults, so absent keys must not be read as zero or
    // false: translucent stays true.
    const auto plain = loadBar("");
    EXPECT_EQ(plain->barStyle(), UIBarStyleDefault);
    EXPECT_EQ(plain->tintColor(), nullptr);
    EXPECT_TRUE(plain->isTranslucent());
    EXPECT_EQ(plain->autoresizingMask(), UIViewAutoresizingFlexibleWidth) << "as made in code";

    // A number outside the known styles and a value of the wrong type both raise, and the reason
    // names the key at fault.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, ::testing::HasSubstr("barStyle"),
                         loadBar("<key>barStyle</key><integer>4</integer>"));
    EXPECT_RAISES_REASON(NSInvalidArgumentException, ::testing::HasSubstr("translucent"),
                         loadBar("<key>translucent</key><string>no</string>"));
}

// A bar as the app dresses it: a background image, a menu button and a
// notification button as custom items, a title view.
TEST_F(NavigationBar, GoldenWithBackgroundImageAndCustomItems) {
    // A vertical gradient from dark to light blue with a lighter bottom line.
    const auto background = basic_view_pixels::paintedImage(8, 88, 2, [](std::size_t, std::size_t y) {
        // Two pixel rows at scale 2 form a line one point high at the bottom edge of the 44-point
        // image.
        if (y >= 86) return 0xff9ec9ffu;
        // The level runs from 40 in the top row to 125 at y = 85. The largest channel, blue, then
        // reaches 125 + 60 = 185, so no channel spills into its neighbour when they are shifted
        // together.
        const auto level = static_cast<uint32_t>(40 + y);
        return 0xff000000u | (level / 3) << 16 | (level / 2) << 8 | (level + 60);
    });
    UINavigationBar::appearance().setBackgroundImage(background, UIBarMetricsDefault);
    auto bar = makeBar();
    auto item = std::make_shared<UINavigationItem>();

    auto menu = UIButton::buttonWithType(UIButtonTypeCustom);
    menu->setBackgroundImage(solidImage(80, 60, 2, 0xff303a48), UIControlStateNormal);
    // The bar places a custom view by the size it already has, so the frame is set before the item
    // is made. 80 x 60 pixels at scale 2 fill these 40 x 30 points exactly.
    menu->setFrame(CGRectMake(0, 0, 40, 30));
    item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(menu));

    auto notifications = UIButton::buttonWithType(UIButtonTypeCustom);
    notifications->setBackgroundImage(solidImage(88, 60, 2, 0xffd04a3a), UIControlStateNormal);
    notifications->setTitle("3", UIControlStateNormal);
    notifications->setFrame(CGRectMake(0, 0, 44, 30));
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(notifications));

    auto titleView = UIView::make(CGRectMake(0, 0, 185, 40));
    auto logo = UIImageView::initWithImage(solidImage(218, 52, 2, kWhite));
    // The picture is 109 x 26 points, so this centre puts it at 38, 11 in the title view: centred
    // across the 185 points and 4 points below the middle of the 40.
    logo->setCenter(CGPointMake(92.5, 24));
    titleView->addSubview(logo);
    item->setTitleView(titleView);
    bar->pushNavigationItem(item, false);

    // The golden covers the whole look at once, so a change to the item layout, the button text or
    // the background stretching shows up here.
    EXPECT_TRUE(matchesGolden(renderView(bar)->CGImage(), goldenPath("navigation-bar")));
}

}  // namespace navigation_bar_tests
