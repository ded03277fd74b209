// wayminder-boarding-cards-demo: the boarding-card pager of one booking,
// hosted outside the app (no screen of the app opens it). It starts like the
// app: the app's bundle (it lies beside the app), its home (WAYMINDER_HOME)
// and the demo servers' addresses and instant of the environment, as
// tools/run/run-app passes them; it logs a profile in when asked, waits until
// the app's bookings refresh has stored the booking, and then shows its
// boarding cards in the host screen (BoardingCardsHostController).
//
//     wayminder-boarding-cards-demo [--login USER PASSWORD] --booking REF
//                                   [--headless] [--script FILE] [--screen 3.5|4]
//
// With a display and without --headless it opens its window; otherwise it runs
// headless and, with --script, follows the script's steps and writes its shots
// (relative paths land in the working folder). Bad arguments end it with
// status 2; a failed log-in, or no booking REF after 30 s, with status 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BoardingCardsDemoAppDelegate.h"
#include "Foundation/NSString.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKitHost/UIHostRunner.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: wayminder-boarding-cards-demo [--login USER PASSWORD] --booking REF\n"
                 "                                     [--headless] [--script FILE] [--screen 3.5|4]\n"
                 "Shows the boarding cards of booking REF once the app's bookings refresh has stored it.\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    BoardingCardsDemoOptions options;
    bool haveBooking = false;
    // What the application reads itself: the program's name and its own options.
    std::vector<char*> forwarded = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--login") {
            if (i + 2 >= argc || !*argv[i + 1]) return usage();
            options.user = argv[i + 1];
            options.password = argv[i + 2];
            i += 2;
        } else if (option == "--booking") {
            if (i + 1 >= argc || !*argv[i + 1]) return usage();
            options.booking = argv[++i];
            haveBooking = true;
        } else if (option == "--script" || option == "--screen") {
            if (i + 1 >= argc) return usage();
            forwarded.push_back(argv[i]);
            forwarded.push_back(argv[++i]);
        } else if (option == "--headless") {
            forwarded.push_back(argv[i]);
        } else {
            return usage();
        }
    }
    if (!haveBooking) return usage();
    forwarded.push_back(nullptr);

    (void)WayminderPrepareLaunch();
    BoardingCardsDemoAppDelegate::setOptions(options);
    BoardingCardsDemoAppDelegate::registerClass();
    UIHostInstallRunner();
    const int status = UIApplicationMain(static_cast<int>(forwarded.size() - 1), forwarded.data(), nullptr,
                                         NSStr(BoardingCardsDemoAppDelegate::kClassName));
    std::fflush(nullptr);
    std::_Exit(status);
}
