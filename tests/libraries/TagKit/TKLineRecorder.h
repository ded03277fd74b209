// A TKLogger that records "<kind>|<message>" lines, for tests that check what
// the tag manager logs. Lines may come from any thread.
#pragma once

#include <condition_variable>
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
    // Waits (without a time limit: guard it with a Watchdog) until at least
    // `count` lines are recorded, whichever thread logs them.
    void waitForLines(std::size_t count) const {
        std::unique_lock<std::mutex> lock(mutex_);
        added_.wait(lock, [&] { return lines_.size() >= count; });
    }

private:
    void add(std::string line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        }
        added_.notify_all();
    }
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<std::string> lines_;
};

// Installs a TKLineRecorder as the tag manager's logger for its lifetime (a
// test fixture's member) and puts a default logger back afterwards.
class TKLogCapture {
public:
    TKLogCapture() { TKLog::setLogger(recorder_); }
    ~TKLogCapture() { TKLog::setLogger(std::make_shared<TKDefaultLogger>()); }
    TKLogCapture(const TKLogCapture&) = delete;
    TKLogCapture& operator=(const TKLogCapture&) = delete;

    // The lines logged since the last call.
    std::vector<std::string> takeLines() {
        auto lines = recorder_->lines();
        recorder_->clear();
        return lines;
    }

private:
    std::shared_ptr<TKLineRecorder> recorder_ = std::make_shared<TKLineRecorder>();
};
