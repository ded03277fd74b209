/*
 * Runs one detached thread that sleeps in poll on an eventfd and the watched descriptors.
 * pollerWatch and pollerUnwatch edit the mutex-guarded map on the caller's thread, then write to
 * the eventfd so that the sleeping thread rebuilds its list. A watch fires once: the thread takes
 * it out of the map before calling its function, so a stream that wants more events must watch
 * again.
 */
#include "StreamPoller.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace CFNetworkInternal {
namespace {

struct Watch {
    int fd;
    short events;
    std::function<void(short)> ready;
};

// Made once and never destroyed: its thread lives as long as the process.
struct Poller {
    std::mutex mutex;
    std::map<const void*, Watch> watches;
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Poller() {
        std::thread([this] { run(); }).detach();
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }

    void run() {
        pthread_setname_np(pthread_self(), "CFStreamPoller");
        std::vector<pollfd> fds;
        std::vector<const void*> keys;
        for (;;) {
            // Slot 0 is the wake descriptor with a null key, so fds[i] and keys[i] describe the
            // same watch from index 1 on.
            fds.assign(1, pollfd{wakeFd, POLLIN, 0});
            keys.assign(1, nullptr);
            {
                std::lock_guard lock(mutex);
                for (const auto& [key, watch] : watches) {
                    fds.push_back(pollfd{watch.fd, watch.events, 0});
                    keys.push_back(key);
                }
            }
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) {
                uint64_t count;
                // Reading resets the eventfd counter to zero; left unread, it would make the next
                // poll return at once.
                [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                std::function<void(short)> ready;
                {
                    std::lock_guard lock(mutex);
                    auto it = watches.find(keys[i]);
                    // Replaced or removed meanwhile: the new watch is polled on the next pass.
                    if (it == watches.end() || it->second.fd != fds[i].fd || it->second.events != fds[i].events)
                        continue;
                    ready = std::move(it->second.ready);
                    watches.erase(it);
                }
                // Runs with the mutex released, so the function may itself call pollerWatch or
                // pollerUnwatch without deadlock. A pollerUnwatch from another thread now finds
                // nothing to erase and does not wait for this call.
                ready(fds[i].revents);
            }
        }
    }
};

Poller& poller() {
    static Poller* instance = new Poller;
    return *instance;
}

}  // namespace

void pollerWatch(const void* key, int fd, short events, std::function<void(short revents)> ready) {
    Poller& p = poller();
    {
        std::lock_guard lock(p.mutex);
        p.watches[key] = Watch{fd, events, std::move(ready)};
    }
    p.wake();
}

void pollerUnwatch(const void* key) {
    Poller& p = poller();
    bool erased;
    {
        std::lock_guard lock(p.mutex);
        erased = p.watches.erase(key) > 0;
    }
    if (erased) p.wake();
}

}  // namespace CFNetworkInternal
