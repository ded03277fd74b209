// The logger record and what the client's source files share.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CFNetwork/CFNetServices.h"
#include "CFNetwork/CFStream.h"
#include "RemoteLogger/LoggerMessage.h"
#include "SystemConfiguration/SCNetworkReachability.h"

class NSInputStream;
class NSOutputStream;
class NSRunLoop;
class NSRunLoopSource;
class NSThread;
class NSTimer;

struct QueuedMessage {
    LoggerMessage bytes;
    uint32_t sequence = 0;
    // Bytes of a partly sent first message already written (the rest goes from here).
    std::size_t sent = 0;
};

struct Logger {
    std::atomic<uint32_t> options{0x3e};
    // The service type browsed for and the one service name taken (none: the
    // type by option bit 4, and any viewer its TXT record does not turn away).
    // Set before the start only (test support).
    std::string serviceType;
    std::string serviceName;

    // The viewer host and port and the buffer file as handed to the worker
    // (only the test support sets them), under the settings mutex. The worker
    // takes them over when it starts and when the settings source of their
    // kind is signalled.
    std::mutex settingsMutex;
    std::string requestedHost;
    uint16_t requestedPort = 0;
    std::string requestedBufferFile;
    std::shared_ptr<NSRunLoopSource> bufferFileChanged;
    std::shared_ptr<NSRunLoopSource> remoteSettingsChanged;

    // The queue and what the queue mutex guards.
    std::mutex queueMutex;
    std::condition_variable queueEmptied;
    uint64_t emptiedBroadcasts = 0;  // a flush waits for the next one
    std::list<QueuedMessage> queue;
    std::size_t queuedBytes = 0;
    bool partlySent = false;
    // The send step waits for the connected stream's next event (it wrote, or
    // the stream has no room), which runs it again: a push need not wake the worker.
    bool sendAwaitsStreamEvent = false;
    std::shared_ptr<NSThread> worker;  // null while no worker runs
    std::shared_ptr<NSRunLoopSource> messagePushed;
    bool workerEnded = false;

    std::once_flag startOnce;
    std::atomic<bool> started{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> connected{false};
    std::atomic<uint32_t> sequence{0};
    // Messages inserted so far (tests wait for it).
    std::atomic<uint32_t> pushed{0};
    // Streams given up so far (tests wait for it).
    std::atomic<uint32_t> streamsEnded{0};

    // The worker's own.
    std::string host;
    uint16_t port = 0;
    std::string bufferFile;
    // While not connected, queued messages go to the buffer file (appended);
    // once connected, its content is read back and sent first. The file that is
    // read is the one deleted once drained, whatever the buffer file is by then.
    std::shared_ptr<NSOutputStream> bufferWriteStream;
    std::atomic<bool> bufferFileOpen{false};  // for flushing threads
    uint64_t bufferWriteOffset = 0;           // the end of the last whole message written
    std::shared_ptr<NSInputStream> bufferReadStream;
    std::string bufferReadPath;
    std::shared_ptr<NSRunLoop> runLoop;
    CFWriteStreamRef stream;
    double openStartedAt = 0;  // on the run-loop clock
    SCNetworkReachabilityRef probe;
    SCNetworkReachabilityFlags reachabilityFlags = 0;
    bool targetReachable = false;
    std::shared_ptr<NSTimer> reconnectTimer;
    std::vector<CFNetServiceBrowserRef> browsers;
    std::vector<CFNetServiceRef> services;
    CFNetServiceBrowserRef domainBrowser;
    std::vector<uint8_t> sendBuffer = std::vector<uint8_t>(4096);
    std::size_t sendUsed = 0;
    std::size_t sendOffset = 0;
    // The send buffer holds bytes of the buffer file (not whole messages): on
    // termination they are dropped, the file still has them.
    bool sendBufferFromFile = false;
};

namespace RemoteLoggerInternal {

// At most this many bytes of messages wait in a queue.
inline constexpr std::size_t kMaxQueuedBytes = 8u << 20;

// Prints a line to standard error, or to the saved former standard error while the console is captured.
void printConsoleLine(const std::string& line);
// Joins the console capture (the first logger sets it up).
void startConsoleCapture(Logger* logger);
// Leaves it (a logger that is freed).
void stopConsoleCapture(Logger* logger);

}  // namespace RemoteLoggerInternal
