// The test server's workers: a connection is served by one worker from its
// first request to its close (keep-alive included), so a server needs as many
// workers as it has open connections. The library's own pool starts all of them
// when the server starts; this one starts a worker only when a connection finds
// none idle, up to its limit, and keeps it until shutdown. Most servers of a test
// see one or two connections, and starting a thread is dear under the sanitizers:
// an app test that starts the demo servers used to start over a hundred workers,
// and the threaded tests took a tenth more CPU time under ThreadSanitizer.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OnDemandThreadPool : public httplib::TaskQueue {
public:
    explicit OnDemandThreadPool(std::size_t maxWorkers);
    ~OnDemandThreadPool() override;
    OnDemandThreadPool(const OnDemandThreadPool&) = delete;
    OnDemandThreadPool& operator=(const OnDemandThreadPool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs already queued, then joins every worker.
    void shutdown() override;

    std::size_t workerCount() const;

private:
    void work();

    const std::size_t maxWorkers_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};
