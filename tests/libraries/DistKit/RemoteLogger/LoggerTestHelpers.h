// What the buffer-file, browsing and end-to-end tests share: the client
// information, sequence lists, and spinning until the worker got somewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "MessageParts.h"
#include "RemoteLogger/LoggerMessage.h"

namespace LoggerTestHelpers {

using Bytes = std::vector<uint8_t>;

inline bool isClientInformation(const Bytes& m) {
    const MessageParts parts(m);
    return LoggerMessageGetSeq(m) == 0 && parts.has(PART_KEY_MESSAGE_TYPE) &&
           parts.number(PART_KEY_MESSAGE_TYPE) == LOGMSG_TYPE_CLIENTINFO;
}

inline std::vector<uint32_t> sequences(const std::vector<Bytes>& messages) {
    std::vector<uint32_t> out;
    for (const auto& m : messages) out.push_back(LoggerMessageGetSeq(m));
    return out;
}

// Spins (under the caller's watchdog) until the worker got somewhere.
inline void awaitWorker(const std::function<bool()>& done) {
    while (!done()) std::this_thread::yield();
}

}  // namespace LoggerTestHelpers
