// The small app of the cold-start benchmark: launched the way UIApplicationMain
// launches (the delegate class found by name, launching finished, the
// application active), its delegate builds the screen of ColdStartScreen.h from
// the image files in the folder given as the only argument; one pass of the
// main run loop lays out and draws the views, the screen's first frame is
// composed, checked and the process ends at once. Exit status 0 when the frame
// shows the bar, 1 when it does not, 2 for a wrong call.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ColdStartWindow.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIWindow.h"

namespace {

std::string imageFolder;

class ColdStartAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = cold_start::makeWindow(imageFolder);
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ColdStartApp IMAGE-FOLDER\n");
        return 2;
    }
    imageFolder = argv[1];
    cold_start::launch<ColdStartAppDelegate>("ColdStartAppDelegate");
    const bool shown = cold_start::firstFrameShowsBar();
    // The frame is made: the process ends here, without tearing anything down.
    std::_Exit(shown ? 0 : 1);
}
