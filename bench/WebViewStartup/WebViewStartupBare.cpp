// The engine's floor of the web view's start-up benchmark: the bare engine
// (WebViewBareEngine.h) answers "navigator.userAgent" in a fresh page with
// nothing loaded, as the app's launch asks its off-screen web view, and the
// process ends with the check (a user agent that is not empty). With the
// argument "gtk", it ends as soon as GTK has started, which tells GTK's share
// of the engine's start. Exit status 0 when the check holds, 1 otherwise, 2
// for a wrong call.
#include <cstdio>
#include <cstring>

#include "WebViewBareEngine.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "gtk") != 0)) {
        std::fprintf(stderr, "usage: WebViewStartupBare [gtk]\n");
        return 2;
    }
    if (argc == 2) std::_Exit(gtk_init_check(nullptr, nullptr) ? 0 : 1);
    // The app's probe has an empty frame: the engine keeps a one-pixel window.
    WebKitWebView* view = webview_bench::makeBarePage(1, 1, 2);
    webview_bench::answerAndExit(view, webview_bench::kUserAgentScript, "");
    gtk_main();
    return 1;
}
