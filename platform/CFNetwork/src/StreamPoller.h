// The one poller thread of the socket streams: it watches a socket for the
// events a stream asked for, once, and hands what happened to the stream's
// `ready` function (on the poller thread; the stream signals its run-loop source).
#pragma once

#include <functional>
#include <memory>

namespace CFNetworkInternal {

// Watches fd for `events` (poll flags) until one happens; then forgets the
// watch and calls ready(revents). A new watch for the same key replaces the old.
void pollerWatch(const void* key, int fd, short events, std::function<void(short revents)> ready);
void pollerUnwatch(const void* key);

}  // namespace CFNetworkInternal
