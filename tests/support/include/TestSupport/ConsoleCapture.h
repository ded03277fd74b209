// Standard error into a file while the capture lives, readable at any moment:
// the app's console lines come from the main thread and from the network's
// threads alike.
#pragma once

#include <string>

class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& path);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written to standard error since the capture began.
    std::string text() const;

private:
    std::string path_;
    int saved_ = -1;
};
