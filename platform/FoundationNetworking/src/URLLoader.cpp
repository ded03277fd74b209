/*
 * Drives the process's transfers from one thread. Each turn of run executes posted commands, lets
 * libcurl work, reports finished transfers, expires idle ones, then sleeps until the next deadline
 * or a wakeup. mutex_ guards only the command queue and the quit flag; transfers_ has no lock, so
 * add and remove must be called on the loading thread, usually from a posted command.
 */
#include "URLLoader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Foundation/NSRunLoopClock.h"

namespace {
// How often the loading thread looks at a manual clock while transfers run: virtual time
// moves without waking it.
constexpr double kManualClockLook = 0.01;
}  // namespace

double URLLoaderNow() { return NSRunLoopClock::now(); }

URLLoader& URLLoader::shared() {
    // Never destroyed: the thread serves the process until it ends.
    static URLLoader* loader = new URLLoader();
    return *loader;
}

URLLoader::URLLoader() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
    threadID_ = thread_.get_id();
    // Registered after the globals the thread uses were made, so it runs before they are destroyed.
    std::atexit(quit);
}

void URLLoader::quit() {
    URLLoader& loader = shared();
    {
        std::lock_guard<std::mutex> lock(loader.mutex_);
        loader.quitting_ = true;
    }
    curl_multi_wakeup(loader.multi_);
    // When exit was called on the loading thread itself, joining would make it wait for itself
    // forever.
    if (loader.onLoaderThread())
        loader.thread_.detach();
    else
        loader.thread_.join();
}

void URLLoader::post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_);
}

void URLLoader::add(CURL* easy, Completion done, double timeout, std::function<double()> lastActivity,
                    std::function<void()> timedOut) {
    transfers_[easy] = Transfer{std::move(done), timeout, std::move(lastActivity), std::move(timedOut)};
    curl_multi_add_handle(multi_, easy);
}

void URLLoader::remove(CURL* easy) {
    if (transfers_.erase(easy)) curl_multi_remove_handle(multi_, easy);
}

void URLLoader::run() {
    for (;;) {
        std::deque<std::function<void()>> commands;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (quitting_) return;
            commands.swap(commands_);
        }
        // Run without the lock, so a command may call post; what it posts waits for the next turn.
        for (auto& command : commands) command();

        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            auto found = transfers_.find(easy);
            if (found == transfers_.end()) continue;
            // The entry goes before the callback runs, so done may add the same handle again.
            // Handle and result were copied out above because the message does not outlive
            // curl_multi_remove_handle.
            Completion done = std::move(found->second.done);
            transfers_.erase(found);
            curl_multi_remove_handle(multi_, easy);
            done(result);
        }

        // Transfers without progress for longer than their time-out end now.
        double now = URLLoaderNow();
        double wait = 1.0;
        std::vector<std::function<void()>> expired;
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            double deadline = it->second.lastActivity() + it->second.timeout;
            if (deadline <= now) {
                // Callbacks are collected and run after the loop, since one that adds or removes
                // transfers could invalidate the iterator.
                expired.push_back(std::move(it->second.timedOut));
                curl_multi_remove_handle(multi_, it->first);
                it = transfers_.erase(it);
                continue;
            }
            wait = std::min(wait, deadline - now);
            ++it;
        }
        for (auto& timedOut : expired) timedOut();
        if (!expired.empty()) continue;
        if (!transfers_.empty() && NSRunLoopClock::isManual()) wait = std::min(wait, kManualClockLook);

        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!commands_.empty()) continue;
        }
        // The extra millisecond makes up for the truncation: 0.25 s polls for 251 ms, so the
        // thread does not wake just short of a deadline and spin.
        curl_multi_poll(multi_, nullptr, 0, std::max(1, static_cast<int>(wait * 1000) + 1), nullptr);
    }
}
