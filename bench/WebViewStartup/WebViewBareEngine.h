// The bare engine the web view benchmarks measure against: GTK and WebKitGTK
// (GTK 3 API) used directly, as a program of their own would, with nothing of
// this platform. A page is a WebKitWebView on an ephemeral context in a GTK
// off-screen window; a script's answer is taken as text and the process ends
// at once with the check's status (0 when it holds, 1 otherwise or when the
// engine does not answer in time).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "WebViewBenchPage.h"

namespace webview_bench {

// GTK started and a page of `width` x `height` pixels at zoom `zoom`; ends the
// process with status 1 without a display.
inline WebKitWebView* makeBarePage(int width, int height, double zoom) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "the bare engine: no display\n");
        std::_Exit(1);
    }
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    webkit_web_view_set_zoom_level(view, zoom);
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_timeout_add(
        static_cast<guint>(kGiveUpSeconds * 1000),
        [](gpointer) -> gboolean {
            std::fprintf(stderr, "the bare engine: no answer in time\n");
            std::_Exit(1);
        },
        nullptr);
    return view;
}

// Runs `script` in the page and ends the process with 0 when its answer, as text, is `expected`
// (or, with an empty `expected`, is not empty).
inline void answerAndExit(WebKitWebView* view, const char* script, const char* expected) {
    static const char* wanted = expected;
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            bool good = false;
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                good = *wanted ? std::string(text) == wanted : *text != '\0';
                g_free(text);
            }
            if (!good) std::fprintf(stderr, "the bare engine: not the answer expected\n");
            std::_Exit(good ? 0 : 1);
        },
        nullptr);
}

}  // namespace webview_bench
