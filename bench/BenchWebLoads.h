// Timing web view loads in the display benchmarks: a delegate that counts the
// ends of a web view's loads, the milliseconds since a start and the median of
// the iterations' figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "UIKitWebView/UIWebViewDelegate.h"

class NSError;
class UIWebView;

namespace bench {

using LoadClock = std::chrono::steady_clock;

inline double millisecondsSince(LoadClock::time_point start) {
    return std::chrono::duration<double, std::milli>(LoadClock::now() - start).count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts the ends of the web view's loads and its failures among them; allows every request.
class LoadWatcher : public UIWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView&) override { ++ends; }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) override {
        ++ends;
        ++failures;
    }
    int ends = 0;
    int failures = 0;
};

}  // namespace bench
