// The Previous/Next/Done keyboard toolbar of the front-page pages, driven by
// the platform's keyboard: a page with three text fields and a scroll view,
// and a page without fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Controllers/ORBFrontPageBannerTemplate.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSValue.h"
#include "ScreenTest.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

namespace screen_tests {
namespace {

// A page with three fields in tab order and a scroll view as tall as the page;
// it records where it was asked to scroll.
class FieldsPage : public ORBFrontPageBannerTemplate {
public:
    void viewDidLoad() override {
        ORBFrontPageBannerTemplate::viewDidLoad();
        for (int at = 0; at < 3; ++at) {
            auto field = UIView::make<UITextField>(CGRectMake(20, 100 + 50 * at, 200, 30));
            view()->addSubview(field);
            fields.push_back(field);
        }
        setScrollView(UIView::make<UIScrollView>(view()->bounds()));
    }
    std::vector<std::shared_ptr<UIView>> createInputFieldsArray() override { return fields; }
    bool respondsToScrollToYPosition() const override { return true; }
    void scrollToYPosition(const std::shared_ptr<NSNumber>& y) override { scrolls.push_back(y->doubleValue()); }

    std::vector<std::shared_ptr<UIView>> fields;
    std::vector<double> scrolls;
};

class KeyboardToolbar : public ScreenTest {
protected:
    void TearDown() override {
        if (page_) page_->view()->endEditing(true);
        app_->advance(0.5);
        if (page_) page_->deactivateKeyboardToolbarAndRegisterListening();
        page_ = nullptr;
        NSNotificationCenter::defaultCenter()->removeObserver(observer_);
        ScreenTest::TearDown();
    }
    template <class Page>
    std::shared_ptr<Page> showPage() {
        auto page = UIViewController::makeWithNib<Page>(NSStr("ORBFrontPageBannerTemplate"), nullptr);
        app_->window()->setRootViewController(page);
        app_->advance(0.1);
        page_ = page;
        return page;
    }
    // Keeps the size of the begin frame and the end centre of the keyboard's will-show notifications.
    void recordKeyboard() {
        observer_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            UIKeyboardWillShowNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& note) {
                keyboardSize_ =
                    CGRectValue(*as<NSValue>(note->userInfo()->objectForKey(UIKeyboardFrameBeginUserInfoKey))).size;
                keyboardCentre_ =
                    CGPointValue(*as<NSValue>(note->userInfo()->objectForKey(UIKeyboardCenterEndUserInfoKey)));
            });
    }
    // Presses Next (1) or Previous (0) as the control's value-changed event would.
    void press(long segment) {
        auto control = page_->nextPreviousControl();
        control->setSelectedSegmentIndex(segment);
        page_->nextPrevious(*control);
        app_->advance(0.5);
    }

    std::shared_ptr<ORBFrontPageBannerController> page_;
    id observer_;
    CGSize keyboardSize_{};
    CGPoint keyboardCentre_{};
};

TEST_F(KeyboardToolbar, WalksTheFieldsAndFollowsTheKeyboard) {
    auto page = showPage<FieldsPage>();
    auto scroll = page->scrollView();
    const CGFloat pageHeight = page->view()->frame().size.height;
    scroll->setFrame(CGRectMake(0, 0, 320, pageHeight));
    recordKeyboard();
    page->activateKeyboardToolbarAndRegisterListening();
    page->activateKeyboardToolbarAndRegisterListening();  // once is enough

    auto toolbar = page->keyboardToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->superview(), page->view());
    EXPECT_EQ(toolbar->frame().origin.y, 480);
    EXPECT_EQ(toolbar->frame().size.height, 44);
    EXPECT_EQ(toolbar->barStyle(), UIBarStyleBlackTranslucent);
    ASSERT_EQ(toolbar->items().size(), 3u);  // Previous/Next, a space, Done
    EXPECT_EQ(toolbar->items()[0]->customView(), page->nextPreviousControl());
    EXPECT_EQ(page->nextPreviousControl()->frame().size.height, 30);
    EXPECT_EQ(text(toolbar->items()[2]->title()), "Done");

    // The keyboard comes up: one observer scrolls once, the toolbar sits on it.
    ASSERT_TRUE(page->fields[0]->becomeFirstResponder());
    app_->advance(0.5);
    EXPECT_EQ(page->scrolls, (std::vector<double>{92}));
    const CGFloat toolbarY = std::round(keyboardCentre_.y - keyboardSize_.height / 2 - 64 - 44);
    EXPECT_GT(keyboardSize_.height, 0);
    EXPECT_EQ(toolbar->frame().origin.y, toolbarY);
    EXPECT_EQ(toolbar->alpha(), 1);
    EXPECT_EQ(scroll->frame().size.height, toolbarY);
    EXPECT_TRUE(page->keyboardToolbarShouldHide());

    // Next and Previous wrap at both ends; Return moves nothing.
    struct Step {
        long segment;
        int focused;
    };
    for (const Step step : {Step{1, 1}, Step{1, 2}, Step{1, 0}, Step{0, 2}, Step{0, 1}}) {
        SCOPED_TRACE(step.focused);
        press(step.segment);
        EXPECT_TRUE(page->fields[step.focused]->isFirstResponder());
        EXPECT_EQ(page->findFirstResponder(), page->fields[step.focused]);
    }
    EXPECT_FALSE(page->textFieldShouldReturn(*as<UITextField>(page->fields[1])));
    EXPECT_TRUE(page->fields[1]->isFirstResponder());
    EXPECT_EQ(page->nextPreviousControl()->selectedSegmentIndex(), UISegmentedControlNoSegment);

    // A keyboard notification of another window changes nothing.
    auto other = UIView::make<UIWindow>(CGRectMake(0, 0, 320, 480));
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIKeyboardWillShowNotification, other,
        NSDictionary::dictionaryWithPairs(
            {{NSStr(UIKeyboardFrameBeginUserInfoKey), valueWithCGRect(CGRectMake(0, 0, 320, 216))},
             {NSStr(UIKeyboardCenterEndUserInfoKey), valueWithCGPoint(CGPointMake(160, 100))}}));
    app_->advance(0.5);
    EXPECT_EQ(toolbar->frame().origin.y, toolbarY);

    // Done ends editing: the toolbar leaves and the scroll view gets its height back.
    page->dismissKeyboard(nullptr);
    app_->advance(0.5);
    EXPECT_EQ(page->findFirstResponder(), nullptr);
    EXPECT_EQ(toolbar->alpha(), 0);
    EXPECT_EQ(scroll->frame().size.height, page->view()->frame().size.height);
    EXPECT_EQ(page->scrolls.back(), 0);

    page->deactivateKeyboardToolbarAndRegisterListening();
    EXPECT_FALSE(page->keyboardToolbar());
    EXPECT_FALSE(toolbar->superview());
    EXPECT_TRUE(page->inputFields().empty());
    const auto scrolls = page->scrolls.size();
    ASSERT_TRUE(page->fields[2]->becomeFirstResponder());
    app_->advance(0.5);
    EXPECT_EQ(page->scrolls.size(), scrolls);  // no longer listening
}

TEST_F(KeyboardToolbar, APageWithoutFieldsGetsOnlyDone) {
    auto page = showPage<ORBFrontPageBannerTemplate>();
    page->activateKeyboardToolbarAndRegisterListening();
    auto toolbar = page->keyboardToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_FALSE(page->nextPreviousControl());
    ASSERT_EQ(toolbar->items().size(), 2u);
    EXPECT_EQ(text(toolbar->items()[1]->title()), "Done");
    EXPECT_EQ(page->findFirstResponder(), nullptr);
}

}  // namespace
}  // namespace screen_tests
