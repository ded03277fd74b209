// What the web view's start-up benchmarks load and ask: a small page the
// benchmark serves on 127.0.0.1, the script asked once it has loaded and its
// answer, and the script the app asks at launch.
#pragma once

namespace webview_bench {

inline constexpr const char* kPagePath = "/page.html";
inline constexpr const char* kPageTitle = "Wayminder benchmark page";
inline constexpr const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Wayminder benchmark page</title>"
    "<style>body{font-family:sans-serif;margin:8px}h1{font-size:20px}</style></head>"
    "<body><h1>Your trip</h1><p>Oslo to Bergen, 07:05, gate 12.</p>"
    "<ul><li>Seat 14C</li><li>Bag 1 of 1</li><li>Priority boarding</li></ul></body></html>";
inline constexpr const char* kTitleScript = "document.title";
inline constexpr const char* kUserAgentScript = "navigator.userAgent";

// Seconds a program waits for the engine before it gives up (exit status 1).
inline constexpr double kGiveUpSeconds = 30;

}  // namespace webview_bench
