// A TKLogger that records "<kind>|<message>" lines, for tests that check what
// the tag manager logs. Lines may come from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "TagKit/TKLog.h"

class TKLineRecorder : public TKLogger {
public:
    void error(const std::shared_ptr<NSString>& m) override { add("error|" + m->text()); }
    void warning(const std::shared_ptr<NSString>& m) override { add("warning|" + m->text()); }
    void info(const std::shared_ptr<NSString>& m) override { add("info|" + m->text()); }
    void debug(const std::shared_ptr<NSString>& m) override { add("debug|" + m->text()); }
    void verbose(const std::shared_ptr<NSString>& m) override { add("verbose|" + m->text()); }
    void setLogLevel(int) override {}
    int logLevel() const override { return kTKLogLevelVerbose; }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
