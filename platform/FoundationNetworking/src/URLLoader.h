// The URL-loading thread: one libcurl multi handle driven by one thread for the
// whole process. Commands posted from any thread run on it in order.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class URLLoader {
public:
    // Made on first use; lives (and its thread runs) until the process ends.
    static URLLoader& shared();

    // Runs the command on the loading thread.
    void post(std::function<void()> command);
    bool onLoaderThread() const { return std::this_thread::get_id() == threadID_; }

    // Loading-thread only: transfers and their completion.
    using Completion = std::function<void(CURLcode)>;
    // Adds a transfer; `done` runs on the loading thread when it ends (not when removed).
    void add(CURL* easy, Completion done, double timeout, std::function<double()> lastActivity,
             std::function<void()> timedOut);
    // Removes a transfer without running its completion.
    void remove(CURL* easy);

private:
    URLLoader();
    void run();
    // At exit: ends the thread (after its current step) before globals it uses are destroyed.
    static void quit();

    struct Transfer {
        Completion done;
        double timeout;
        std::function<double()> lastActivity;
        std::function<void()> timedOut;
    };

    CURLM* multi_;
    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    std::map<CURL*, Transfer> transfers_;
    std::thread thread_;
    std::thread::id threadID_;
    bool quitting_ = false;  // guarded by mutex_
};

// Seconds on the run loops' clock: the monotonic clock, or a test's manual clock, on which
// the idle time-outs of transfers then pass (the connection set-up's stays on real time).
double URLLoaderNow();
