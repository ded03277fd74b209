// The app of the web view's start-up benchmark: launched the way
// UIApplicationMain launches, its delegate first asks an off-screen web view
// with an empty frame for "navigator.userAgent" and registers the user default
// "UserAgent" from the answer (what the app's launch does for its web views),
// then builds the cold-start screen (ColdStart/ColdStartWindow.h) from the
// image folder given as the only argument; one pass of the main run loop lays
// out and draws it, the first frame is composed, checked and the process ends
// at once. Exit status 0 when the frame shows the bar and the user agent was
// registered, 1 when not, 2 for a wrong call.
#include <cstdio>
#include <cstdlib>

#include "ColdStart/ColdStartWindow.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKitWebView/UIWebView.h"
#include "WebViewBenchPage.h"

namespace {

class StartupAppDelegate : public cold_start::AppDelegate {
protected:
    void launching() override {
        auto probe = UIView::make<UIWebView>(CGRectZero);
        auto agent = probe->stringByEvaluatingJavaScriptFromString(NSStr(webview_bench::kUserAgentScript));
        if (!agent->text().empty()) {
            NSUserDefaults::standardUserDefaults()->registerDefaults(
                *NSDictionary::dictionaryWithPairs({{NSStr("UserAgent"), NSStr(agent->text() + "/Wayminder")}}));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!cold_start::takeImageFolder(argc, argv)) return 2;
    cold_start::launch<StartupAppDelegate>("StartupAppDelegate");
    const bool shown = cold_start::firstFrameShowsBar();
    const auto agent = NSUserDefaults::standardUserDefaults()->stringForKey("UserAgent");
    const bool registered = agent && agent->text().ends_with("/Wayminder") && agent->text() != "/Wayminder";
    if (!shown) std::fprintf(stderr, "WebViewStartupApp: the first frame does not show the bar\n");
    if (!registered) std::fprintf(stderr, "WebViewStartupApp: no user agent registered\n");
    // The frame is made: the process ends here, without tearing anything down.
    std::_Exit(shown && registered ? 0 : 1);
}
