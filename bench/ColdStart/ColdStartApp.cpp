// The small app of the cold-start benchmark: launched the way UIApplicationMain
// launches (the delegate class found by name, launching finished, the
// application active), its delegate builds the screen of ColdStartScreen.h from
// the image files in the folder given as the only argument; one pass of the
// main run loop lays out and draws the views, the screen's first frame is
// composed, checked and the process ends at once. Exit status 0 when the frame
// shows the bar, 1 when it does not, 2 for a wrong call.
#include <cstdlib>

#include "ColdStartWindow.h"

int main(int argc, char** argv) {
    if (!cold_start::takeImageFolder(argc, argv)) return 2;
    cold_start::launch<cold_start::AppDelegate>("ColdStartAppDelegate");
    const bool shown = cold_start::firstFrameShowsBar();
    // The frame is made: the process ends here, without tearing anything down.
    std::_Exit(shown ? 0 : 1);
}
