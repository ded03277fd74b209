// The application's memory: the backing image of a view that has gone is
// reused by the next view of its size instead of being faulted in anew.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace application_heap_tests {

// Draws, so that it has a backing image of its size.
class FilledView : public UIView {
public:
    void drawRect(CGRect rect) override {
        UIColor::colorWithRed(0, 0, 1, 1)->setFill();
        UIRectFill(rect);
    }
};

class EmptyWindowDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

void registerDelegate() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "ApplicationHeapTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<EmptyWindowDelegate>();
                         }});
    });
}

// The minor page faults of this thread so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A screen of large views shown, removed and shown again: the second showing
// draws into the memory the first one freed. The sanitizers bring allocators
// of their own, which hold freed memory back on purpose.
TEST(ApplicationHeap, ABackingImageFreedWithItsViewIsReusedWithoutFaultingItInAgain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator decides what freed memory is reused";
#else
    registerDelegate();
    UITestApp app("ApplicationHeapTestsDelegate");
    // 16 MB of pixels on a two-pixel screen, more than any threshold glibc starts with.
    const CGRect frame = CGRectMake(0, 0, 1000, 1000);
    const double scale = UIScreen::mainScreen()->scale();
    const long pages = static_cast<long>(frame.size.width * scale * frame.size.height * scale * 4 / 4096);
    long faults[3] = {};
    for (long& counted : faults) {
        auto view = UIView::make<FilledView>(frame);
        const long before = minorFaults();
        app.window()->addSubview(view);
        app.advance(0);
        counted = minorFaults() - before;
        ASSERT_NE(view->layer()->contents(), nullptr);
        view->removeFromSuperview();
        view = nullptr;
        app.advance(0);
    }
    // The first showing may fault its pages in; the later ones find them.
    EXPECT_LT(faults[1], pages / 8) << "of " << pages << " pages";
    EXPECT_LT(faults[2], pages / 8) << "of " << pages << " pages";
#endif
}

}  // namespace application_heap_tests
