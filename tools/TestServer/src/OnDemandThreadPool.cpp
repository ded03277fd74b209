#include "OnDemandThreadPool.h"

#include <utility>

OnDemandThreadPool::OnDemandThreadPool(std::size_t maxWorkers) : maxWorkers_(maxWorkers > 0 ? maxWorkers : 1) {}

OnDemandThreadPool::~OnDemandThreadPool() { shutdown(); }

void OnDemandThreadPool::enqueue(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Each idle worker takes one queued job; a job beyond them gets a worker of its own while the
    // limit allows, else it waits for the first worker that is done.
    if (jobs_.size() > idle_ && workers_.size() < maxWorkers_)
        workers_.emplace_back([this] { work(); });
    else
        wake_.notify_one();
}

void OnDemandThreadPool::shutdown() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers) worker.join();
}

std::size_t OnDemandThreadPool::workerCount() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void OnDemandThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (jobs_.empty()) return;  // stopping, with every job done
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}
