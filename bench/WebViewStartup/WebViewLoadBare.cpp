// The reference of the web view's first-load benchmark: the bare engine
// (WebViewBareEngine.h) loads the page at the URL given as the only argument
// in a page of the web view's size (320 x 504 points at scale 2) and, once it
// has finished, answers "document.title"; the process ends with the check.
// Exit status as WebViewLoadApp's.
#include <cstdio>

#include "WebViewBareEngine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: WebViewLoadBare PAGE-URL\n");
        return 2;
    }
    WebKitWebView* view = webview_bench::makeBarePage(640, 1008, 2);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* page, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             webview_bench::answerAndExit(page, webview_bench::kTitleScript, webview_bench::kPageTitle);
                     }),
                     nullptr);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer) -> gboolean {
                         std::fprintf(stderr, "WebViewLoadBare: the load failed: %s\n", error->message);
                         std::_Exit(1);
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();
    return 1;
}
