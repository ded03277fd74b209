// A logger that keeps every line it is given, with its level, and installs
// itself as the shared logger for its lifetime.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "AnalyticsKit/ATKLog.h"

class RecordingATKLogger : public ATKLogger {
public:
    unsigned logLevel() const override { return level_.load(); }
    void setLogLevel(unsigned level) override { level_ = level; }
    void verbose(const std::shared_ptr<NSString>& m) override { add("verbose", m); }
    void info(const std::shared_ptr<NSString>& m) override { add("info", m); }
    void warning(const std::shared_ptr<NSString>& m) override { add("warning", m); }
    void error(const std::shared_ptr<NSString>& m) override { add("error", m); }

    // "level|text" lines.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The texts after the standard prefix "AnalyticsKit 3.07 <function> (<file>:<line>): ".
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            const auto bar = line.find('|');
            std::string text = line.substr(bar + 1);
            const auto prefixEnd = text.find("): ");
            if (text.rfind("AnalyticsKit 3.07 ", 0) == 0 && prefixEnd != std::string::npos) {
                text = text.substr(prefixEnd + 3);
            }
            out.push_back(line.substr(0, bar) + "|" + text);
        }
        return out;
    }

private:
    void add(const char* level, const std::shared_ptr<NSString>& m) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(level) + "|" + (m ? m->text() : "(nil)"));
    }
    std::atomic<unsigned> level_{kATKLogLevelVerbose};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs a recording logger as the shared logger for a scope.
class ScopedRecordingLogger {
public:
    ScopedRecordingLogger() : previous_(ATKSharedLogger()), logger_(std::make_shared<RecordingATKLogger>()) {
        ATKSetSharedLogger(logger_);
    }
    ~ScopedRecordingLogger() { ATKSetSharedLogger(previous_); }
    RecordingATKLogger& operator*() const { return *logger_; }
    RecordingATKLogger* operator->() const { return logger_.get(); }

private:
    std::shared_ptr<ATKLogger> previous_;
    std::shared_ptr<RecordingATKLogger> logger_;
};
