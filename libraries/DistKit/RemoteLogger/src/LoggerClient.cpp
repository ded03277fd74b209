#include "RemoteLogger/LoggerClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "LoggerPrivate.h"
#include "RemoteLogger/LoggerTesting.h"
#include "UIKit/UIDevice.h"

using RemoteLoggerInternal::printConsoleLine;

namespace {

constexpr NSTimeInterval kReconnectInterval = 5.0;
constexpr CFOptionFlags kStreamEvents = kCFStreamEventOpenCompleted | kCFStreamEventCanAcceptBytes |
                                        kCFStreamEventErrorOccurred | kCFStreamEventEndEncountered;

std::mutex gDefaultLoggerMutex;
Logger* gDefaultLogger = nullptr;
std::mutex gAllLoggersMutex;
std::vector<Logger*> gAllLoggers;
bool gExitHandlerRegistered = false;

thread_local Logger* tWorkerLogger = nullptr;

void tryConnect(Logger* logger);
void writeMoreData(Logger* logger);
void startBrowsing(Logger* logger);
void stopBrowsing(Logger* logger);

// ---- The queue ----

// Inserts after the last message whose sequence is not greater (front when all
// are). Under the queue mutex.
void insertLocked(Logger* logger, QueuedMessage message) {
    auto it = logger->queue.end();
    while (it != logger->queue.begin()) {
        auto before = std::prev(it);
        if (before->sequence <= message.sequence) break;
        it = before;
    }
    // A partly sent first message stays first.
    if (it == logger->queue.begin() && logger->partlySent && !logger->queue.empty()) ++it;
    logger->queuedBytes += message.bytes.size();
    logger->queue.insert(it, std::move(message));
}

// Keeps the queue within its bound: with browsing alive and no viewer, every
// entry would otherwise stay in memory for ever. The oldest numbered messages
// go first; the client information and a partly sent first message stay.
// Under the queue mutex.
void enforceBoundLocked(Logger* logger) {
    auto it = logger->queue.begin();
    if (logger->partlySent && it != logger->queue.end()) ++it;
    while (logger->queuedBytes > RemoteLoggerInternal::kMaxQueuedBytes && it != logger->queue.end()) {
        if (it->sequence == 0) {
            ++it;
            continue;
        }
        logger->queuedBytes -= it->bytes.size();
        it = logger->queue.erase(it);
    }
}

void removeFrontLocked(Logger* logger) {
    logger->queuedBytes -= logger->queue.front().bytes.size();
    logger->queue.pop_front();
}

// Wakes the threads that flush. Under the queue mutex.
void broadcastQueueEmptiedLocked(Logger* logger) {
    ++logger->emptiedBroadcasts;
    logger->queueEmptied.notify_all();
}

// Prints and removes every queued message. Under the queue mutex.
void printQueueLocked(Logger* logger) {
    while (!logger->queue.empty()) {
        const std::string line = LoggerConsoleLine(logger->queue.front().bytes);
        if (!line.empty()) printConsoleLine(line);
        removeFrontLocked(logger);
    }
    logger->partlySent = false;
}

void pushClientInfoToFront(Logger* logger) {
    const auto bundle = NSBundle::mainBundle();
    if (!bundle) return;
    LoggerMessage message = LoggerMessageCreateBare(0);
    LoggerMessageAddInt32(message, LOGMSG_TYPE_CLIENTINFO, PART_KEY_MESSAGE_TYPE);
    if (auto version = as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleVersion")))
        LoggerMessageAddString(message, version->text(), PART_KEY_CLIENT_VERSION);
    auto name = as<NSString>(bundle->objectForInfoDictionaryKey("CFBundleName"));
    LoggerMessageAddString(message, name ? name->text() : std::string(), PART_KEY_CLIENT_NAME);
    if (NSThread::isMultiThreaded() || NSThread::isMainThread()) {
        const auto device = UIDevice::currentDevice();
        LoggerMessageAddString(message, device->name()->text(), PART_KEY_UNIQUEID);
        LoggerMessageAddString(message, device->systemVersion()->text(), PART_KEY_OS_VERSION);
        LoggerMessageAddString(message, device->systemName()->text(), PART_KEY_OS_NAME);
        LoggerMessageAddString(message, device->model()->text(), PART_KEY_CLIENT_MODEL);
    }
    LoggerMessageFinalize(message);
    std::lock_guard lock(logger->queueMutex);
    auto at = logger->queue.begin();
    if (logger->partlySent && at != logger->queue.end()) ++at;
    logger->queuedBytes += message.size();
    logger->queue.insert(at, QueuedMessage{std::move(message), 0, 0});
}

// ---- Streams ----

void stopReconnectTimer(Logger* logger) {
    if (logger->reconnectTimer) logger->reconnectTimer->invalidate();
    logger->reconnectTimer = nullptr;
}

// What the send buffer holds when its stream is gone. Whole messages not yet
// fully written go back to the queue, and a partly written first message is
// sent again whole: a new connection begins with the client information, never
// with the rest of a message that the previous connection cut. Bytes of the
// buffer file are dropped: the file keeps them and is sent again whole.
void requeueUnsent(Logger* logger) {
    std::lock_guard lock(logger->queueMutex);
    std::size_t at = 0;
    while (!logger->sendBufferFromFile && at + 4 <= logger->sendUsed) {
        const uint8_t* p = &logger->sendBuffer[at];
        const std::size_t length =
            4 + (std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3]);
        if (at + length > logger->sendUsed) break;
        if (at + length > logger->sendOffset) {
            LoggerMessage bytes(p, p + length);
            const uint32_t sequence = LoggerMessageGetSeq(bytes);
            insertLocked(logger, QueuedMessage{std::move(bytes), sequence, 0});
        }
        at += length;
    }
    logger->sendUsed = logger->sendOffset = 0;
    logger->sendBufferFromFile = false;
    if (logger->partlySent && !logger->queue.empty()) logger->queue.front().sent = 0;
    logger->partlySent = false;
}

// ---- The buffer file ----

// Moves the queue to the buffer file, each message whole and in order. A write
// that fails stops the move: the message stays queued, and whatever part of it
// reached the file is cut off again, so that the file never holds half a
// message that the viewer would read the next one into.
void flushQueueToBufferStream(Logger* logger) {
    std::lock_guard lock(logger->queueMutex);
    while (!logger->queue.empty()) {
        const LoggerMessage& bytes = logger->queue.front().bytes;
        const long written = logger->bufferWriteStream->write(bytes.data(), bytes.size());
        if (written != static_cast<long>(bytes.size())) {
            printConsoleLine("RemoteLogger Error: failed flushing the whole queue to buffer file: " +
                             logger->bufferFile);
            // At worst (a device, not a file) nothing is cut and the next write
            // fails the same way: nothing more to do about either.
            (void)!truncate(logger->bufferFile.c_str(), static_cast<off_t>(logger->bufferWriteOffset));
            (void)logger->bufferWriteStream->setPropertyForKey(
                NSNumber::numberWithUnsignedLongLong(logger->bufferWriteOffset), NSStreamFileCurrentOffsetKey);
            break;
        }
        logger->bufferWriteOffset += bytes.size();
        removeFrontLocked(logger);
    }
    broadcastQueueEmptiedLocked(logger);
}

// Opens the buffer file for appending and moves the queue to it, the client
// information first.
void createBufferWriteStream(Logger* logger) {
    if (logger->bufferFile.empty()) return;
    auto stream = NSOutputStream::outputStreamToFileAtPath(logger->bufferFile, true);
    if (stream) stream->open();
    if (!stream || stream->streamStatus() != NSStreamStatus::Open) {
        printConsoleLine("RemoteLogger Warning: failed opening buffer file for writing: " + logger->bufferFile);
        return;
    }
    auto end = as<NSNumber>(stream->propertyForKey(NSStreamFileCurrentOffsetKey));
    logger->bufferWriteOffset = end ? end->unsignedLongLongValue() : 0;
    logger->bufferWriteStream = stream;
    logger->bufferFileOpen = true;
    pushClientInfoToFront(logger);
    flushQueueToBufferStream(logger);
}

void closeBufferWriteStream(Logger* logger) {
    if (logger->bufferWriteStream) logger->bufferWriteStream->close();
    logger->bufferWriteStream = nullptr;
    logger->bufferFileOpen = false;
}

void closeBufferReadStream(Logger* logger) {
    if (logger->bufferReadStream) logger->bufferReadStream->close();
    logger->bufferReadStream = nullptr;
    logger->bufferReadPath.clear();
}

// Connected: the buffer file's content is sent before the queue. A file that
// cannot be read (there is none when nothing was buffered) is skipped.
void openBufferReadStream(Logger* logger) {
    if (logger->bufferFile.empty()) return;
    auto stream = NSInputStream::inputStreamWithFileAtPath(logger->bufferFile);
    if (stream) stream->open();
    if (!stream || stream->streamStatus() != NSStreamStatus::Open) return;
    logger->bufferReadStream = stream;
    logger->bufferReadPath = logger->bufferFile;
}

// Fills the empty send buffer from the buffer file; true when bytes came. At
// its end the file is deleted. A file that fails to read is kept (and sent
// again whole with the next connection).
bool fillSendBufferFromFile(Logger* logger) {
    const long count = logger->bufferReadStream->read(logger->sendBuffer.data(), logger->sendBuffer.size());
    if (count > 0) {
        logger->sendUsed = static_cast<std::size_t>(count);
        logger->sendOffset = 0;
        logger->sendBufferFromFile = true;
        return true;
    }
    if (count == 0)
        (void)unlink(logger->bufferReadPath.c_str());
    else
        printConsoleLine("RemoteLogger Error: failed reading buffer file: " + logger->bufferReadPath);
    closeBufferReadStream(logger);
    return false;
}

// The send step waits for an event of the connected stream: pushes leave the
// worker asleep until it comes.
void awaitStreamEvent(Logger* logger) {
    std::lock_guard lock(logger->queueMutex);
    logger->sendAwaitsStreamEvent = true;
}

void closeStream(Logger* logger) {
    {
        // No event of this stream comes any more: pushes wake the worker again.
        std::lock_guard lock(logger->queueMutex);
        logger->sendAwaitsStreamEvent = false;
    }
    if (!logger->stream) return;
    CFWriteStreamSetClient(logger->stream, 0, nullptr, nullptr);
    CFWriteStreamUnscheduleFromRunLoop(logger->stream, logger->runLoop, NSRunLoopCommonModes);
    CFWriteStreamClose(logger->stream);
    logger->stream = nullptr;
}

void ensureReconnectTimer(Logger* logger);

void writeStreamTerminated(Logger* logger) {
    closeStream(logger);
    requeueUnsent(logger);
    closeBufferReadStream(logger);
    if (!logger->bufferFile.empty() && !logger->bufferWriteStream) createBufferWriteStream(logger);
    if (logger->targetReachable) {
        // A viewer host is retried by the reconnect timer, not at once: retrying
        // at once would spin against a host that refuses.
        if (!logger->host.empty()) ensureReconnectTimer(logger);
        if (logger->options & kLoggerOption_BrowseBonjour) tryConnect(logger);
    }
    // Last, so that whoever sees the change finds the retry already arranged.
    logger->connected = false;
    ++logger->streamsEnded;
    std::lock_guard lock(logger->queueMutex);
    broadcastQueueEmptiedLocked(logger);
}

void writeStreamCallback(const CFWriteStreamRef& stream, CFOptionFlags event, void* info) {
    auto* logger = static_cast<Logger*>(info);
    if (stream != logger->stream) return;
    switch (event) {
        case kCFStreamEventOpenCompleted:
            logger->connected = true;
            stopBrowsing(logger);
            stopReconnectTimer(logger);
            closeBufferWriteStream(logger);
            openBufferReadStream(logger);
            pushClientInfoToFront(logger);
            writeMoreData(logger);
            break;
        case kCFStreamEventCanAcceptBytes:
            writeMoreData(logger);
            break;
        case kCFStreamEventErrorOccurred:
        case kCFStreamEventEndEncountered:
            writeStreamTerminated(logger);
            break;
        default:
            break;
    }
}

bool configureAndOpenStream(Logger* logger, const CFWriteStreamRef& stream) {
    CFStreamClientContext context{0, logger};
    if (!CFWriteStreamSetClient(stream, kStreamEvents, writeStreamCallback, &context)) return false;
    if (logger->options & kLoggerOption_UseSSL) {
        const auto version = UIDevice::currentDevice()->systemVersion();
        const bool tls1 = version->compare("5.0", NSNumericSearch) != NSComparisonResult::NSOrderedAscending;
        auto settings = NSDictionary::dictionaryWithPairs({
            {NSString::stringWithText(kCFStreamSSLLevel),
             NSString::stringWithText(tls1 ? kCFStreamSocketSecurityLevelTLSv1_0SSLv3
                                           : kCFStreamSocketSecurityLevelNegotiatedSSL)},
            {NSString::stringWithText(kCFStreamSSLValidatesCertificateChain), NSNumber::numberWithBool(false)},
            {NSString::stringWithText(kCFStreamSSLIsServer), NSNumber::numberWithBool(false)},
            {NSString::stringWithText(kCFStreamSSLPeerName), NSNull::null()},
        });
        CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings, settings);
    }
    CFWriteStreamScheduleWithRunLoop(stream, logger->runLoop, NSRunLoopCommonModes);
    // The timer also ends an open that never completes (a viewer that accepts
    // the connection but never answers): see the timer's callback.
    ensureReconnectTimer(logger);
    logger->stream = stream;
    logger->openStartedAt = NSRunLoopClock::now();
    if (!CFWriteStreamOpen(stream)) {
        logger->stream = nullptr;
        CFWriteStreamSetClient(stream, 0, nullptr, nullptr);
        if (CFWriteStreamGetStatus(stream) != kCFStreamStatusNotOpen) CFWriteStreamClose(stream);
        CFWriteStreamUnscheduleFromRunLoop(stream, logger->runLoop, NSRunLoopCommonModes);
        return false;
    }
    return true;
}

void timedReconnect(Logger* logger) {
    if (!logger->stream) {
        tryConnect(logger);
    } else if (!logger->connected) {
        // Still opening after a whole period: give that attempt up and try again.
        if (NSRunLoopClock::now() - logger->openStartedAt >= kReconnectInterval - 1e-6) writeStreamTerminated(logger);
    } else {
        stopReconnectTimer(logger);
    }
}

void ensureReconnectTimer(Logger* logger) {
    if (logger->reconnectTimer) return;
    logger->reconnectTimer = NSTimer::timerWithTimeInterval(
        kReconnectInterval, true, [logger](const std::shared_ptr<NSTimer>&) { timedReconnect(logger); });
    logger->runLoop->addTimer(logger->reconnectTimer, NSDefaultRunLoopMode);
}

void tryConnect(Logger* logger) {
    if (logger->stream || !logger->targetReachable) return;
    while (!logger->services.empty()) {
        const CFNetServiceRef service = logger->services.front();
        logger->services.erase(logger->services.begin());
        CFWriteStreamRef stream;
        CFStreamCreatePairWithSocketToNetService(service, nullptr, &stream);
        if (stream && configureAndOpenStream(logger, stream)) return;
    }
    if (!logger->host.empty()) {
        CFWriteStreamRef stream;
        CFStreamCreatePairWithSocketToHost(logger->host, logger->port, nullptr, &stream);
        if (stream && configureAndOpenStream(logger, stream)) return;
        ensureReconnectTimer(logger);
    }
    if ((logger->options & kLoggerOption_BrowseBonjour) && (!logger->domainBrowser || logger->browsers.empty())) {
        stopBrowsing(logger);
        startBrowsing(logger);
    }
}

// ---- Browsing ----

bool browseForServices(Logger* logger, const std::string& domain);

void serviceBrowserCallback(const CFNetServiceBrowserRef&, CFOptionFlags flags, const id& item, const CFStreamError*,
                            void* info) {
    auto* logger = static_cast<Logger*>(info);
    if (flags & kCFNetServiceFlagIsDomain) {
        if (!(flags & kCFNetServiceFlagRemove))
            if (auto domain = as<NSString>(item)) browseForServices(logger, domain->text());
        return;
    }
    auto service = as<CFNetService>(item);
    if (!service) return;
    if (flags & kCFNetServiceFlagRemove) {
        auto it = std::find_if(logger->services.begin(), logger->services.end(), [&](const CFNetServiceRef& s) {
            return s->name() == service->name() && s->type() == service->type() && s->domain() == service->domain();
        });
        if (it != logger->services.end()) {
            CFNetServiceCancel(*it);
            logger->services.erase(it);
        }
        return;
    }
    if (!logger->serviceName.empty()) {
        // The one viewer named so, whatever the case and accents of its name.
        const auto name = NSString::stringWithText(service->name());
        if (name->compare(logger->serviceName, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch) !=
            NSComparisonResult::NSOrderedSame)
            return;
    } else if (auto txt = CFNetServiceCreateDictionaryWithTXTData(service->txtRecord())) {
        // A "filterClients" entry whose text is other than "1" turns this client away.
        if (auto filter = as<NSData>(txt->objectForKey("filterClients"))) {
            const std::string value(reinterpret_cast<const char*>(filter->bytes()), filter->length());
            if (value != "1") return;
        }
    }
    logger->services.push_back(service);
    tryConnect(logger);
}

bool browseForServices(Logger* logger, const std::string& domain) {
    auto browser = CFNetServiceBrowserCreate(serviceBrowserCallback, logger);
    if (!browser) return false;
    CFNetServiceBrowserScheduleWithRunLoop(browser, logger->runLoop, NSRunLoopCommonModes);
    const std::string type = !logger->serviceType.empty()               ? logger->serviceType
                             : (logger->options & kLoggerOption_UseSSL) ? "_remotelogger-ssl._tcp"
                                                                        : "_remotelogger._tcp";
    CFStreamError error;
    if (!CFNetServiceBrowserSearchForServices(browser, domain, type, &error)) {
        CFNetServiceBrowserUnscheduleFromRunLoop(browser, logger->runLoop, NSRunLoopCommonModes);
        CFNetServiceBrowserInvalidate(browser);
        return false;
    }
    logger->browsers.push_back(browser);
    return true;
}

void startBrowsing(Logger* logger) {
    if (!logger->targetReachable || logger->domainBrowser || !(logger->options & kLoggerOption_BrowseBonjour)) return;
    bool started = false;
    if (logger->options & kLoggerOption_BrowseOnlyLocalDomain) {
        started = browseForServices(logger, "local.");
    } else {
        auto browser = CFNetServiceBrowserCreate(serviceBrowserCallback, logger);
        CFNetServiceBrowserScheduleWithRunLoop(browser, logger->runLoop, NSRunLoopCommonModes);
        CFStreamError error;
        if (CFNetServiceBrowserSearchForDomains(browser, false, &error)) {
            logger->domainBrowser = browser;
            started = true;
        } else {
            CFNetServiceBrowserUnscheduleFromRunLoop(browser, logger->runLoop, NSRunLoopCommonModes);
            CFNetServiceBrowserInvalidate(browser);
        }
    }
    if (!started && logger->host.empty()) logger->options |= kLoggerOption_LogToConsole;
}

void stopBrowsing(Logger* logger) {
    if (logger->domainBrowser) {
        CFNetServiceBrowserStopSearch(logger->domainBrowser, nullptr);
        CFNetServiceBrowserUnscheduleFromRunLoop(logger->domainBrowser, logger->runLoop, NSRunLoopCommonModes);
        CFNetServiceBrowserInvalidate(logger->domainBrowser);
        logger->domainBrowser = nullptr;
    }
    for (const auto& browser : logger->browsers) {
        CFNetServiceBrowserStopSearch(browser, nullptr);
        CFNetServiceBrowserUnscheduleFromRunLoop(browser, logger->runLoop, NSRunLoopCommonModes);
        CFNetServiceBrowserInvalidate(browser);
    }
    logger->browsers.clear();
    logger->services.clear();
}

// ---- Reachability ----

void reachabilityChanged(Logger* logger, SCNetworkReachabilityFlags flags) {
    const bool changed = flags != logger->reachabilityFlags;
    logger->reachabilityFlags = flags;
    if (flags & kSCNetworkReachabilityFlagsReachable) {
        logger->targetReachable = true;
        if (!changed || !logger->stream)
            tryConnect(logger);
        else
            writeStreamTerminated(logger);
        return;
    }
    if (!logger->connected && !logger->stream) return;
    logger->targetReachable = false;
    if (changed && logger->stream) writeStreamTerminated(logger);
    stopBrowsing(logger);
    stopReconnectTimer(logger);
}

void startReachabilityChecking(Logger* logger) {
    if (logger->host.empty()) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        logger->probe = SCNetworkReachabilityCreateWithAddress(reinterpret_cast<const sockaddr*>(&any));
    } else {
        logger->probe = SCNetworkReachabilityCreateWithName(logger->host);
    }
    if (!logger->probe) return;
    SCNetworkReachabilityContext context{0, logger, {}};
    SCNetworkReachabilitySetCallback(
        logger->probe,
        [](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void* info) {
            reachabilityChanged(static_cast<Logger*>(info), flags);
        },
        &context);
    SCNetworkReachabilityScheduleWithRunLoop(logger->probe, logger->runLoop, NSDefaultRunLoopMode);
    SCNetworkReachabilityFlags flags;
    if (SCNetworkReachabilityGetFlags(logger->probe, &flags)) reachabilityChanged(logger, flags);
}

void stopReachabilityChecking(Logger* logger) {
    if (!logger->probe) return;
    SCNetworkReachabilityUnscheduleFromRunLoop(logger->probe, logger->runLoop, NSDefaultRunLoopMode);
    SCNetworkReachabilitySetCallback(logger->probe, nullptr, nullptr);
    logger->probe = nullptr;
}

// ---- The send step ----

void writeMoreData(Logger* logger) {
    {
        std::lock_guard lock(logger->queueMutex);
        logger->sendAwaitsStreamEvent = false;
    }
    if (!logger->connected) {
        const uint32_t options = logger->options;
        if (!(options & kLoggerOption_LogToConsole) && logger->bufferWriteStream)
            return flushQueueToBufferStream(logger);
        std::lock_guard lock(logger->queueMutex);
        if (options & kLoggerOption_LogToConsole) {
            printQueueLocked(logger);
        } else if (options & kLoggerOption_BufferLogsUntilConnection) {
            return;
        } else {
            while (!logger->queue.empty()) removeFrontLocked(logger);
            logger->partlySent = false;
        }
        broadcastQueueEmptiedLocked(logger);
        return;
    }
    // A stream without room reports can-accept-bytes once it drains.
    if (!CFWriteStreamCanAcceptBytes(logger->stream)) return awaitStreamEvent(logger);
    // The buffer file's content goes first; once it is drained (and deleted), the queue.
    if (logger->sendUsed == 0 && logger->bufferReadStream) fillSendBufferFromFile(logger);
    if (logger->sendUsed == 0) {
        std::lock_guard lock(logger->queueMutex);
        const bool print = logger->options & kLoggerOption_LogToConsole;
        while (!logger->queue.empty() && !logger->partlySent) {
            const LoggerMessage& bytes = logger->queue.front().bytes;
            if (bytes.size() > logger->sendBuffer.size() - logger->sendUsed) break;
            std::copy(bytes.begin(), bytes.end(), logger->sendBuffer.begin() + static_cast<long>(logger->sendUsed));
            logger->sendUsed += bytes.size();
            if (print) printConsoleLine(LoggerConsoleLine(bytes));
            removeFrontLocked(logger);
        }
        logger->sendOffset = 0;
    }
    if (logger->sendUsed == 0) {
        QueuedMessage* first;
        {
            std::lock_guard lock(logger->queueMutex);
            if (logger->queue.empty()) {
                broadcastQueueEmptiedLocked(logger);
                return;
            }
            first = &logger->queue.front();
            logger->partlySent = true;
        }
        // Written from the message's own bytes, outside the mutex: callers only
        // insert behind it, and a list keeps it in place.
        const CFIndex remaining = static_cast<CFIndex>(first->bytes.size() - first->sent);
        const CFIndex written = CFWriteStreamWrite(logger->stream, first->bytes.data() + first->sent, remaining);
        if (written < 0) return;
        if (written < remaining) {
            first->sent += static_cast<std::size_t>(written);
            return awaitStreamEvent(logger);
        }
        std::lock_guard lock(logger->queueMutex);
        removeFrontLocked(logger);
        logger->partlySent = false;
    } else {
        const CFIndex written = CFWriteStreamWrite(logger->stream, logger->sendBuffer.data() + logger->sendOffset,
                                                   static_cast<CFIndex>(logger->sendUsed - logger->sendOffset));
        if (written < 0) return;
        logger->sendOffset += static_cast<std::size_t>(written);
        if (logger->sendOffset == logger->sendUsed) {
            logger->sendUsed = logger->sendOffset = 0;
            logger->sendBufferFromFile = false;
        }
    }
    // Every write is followed by an event of the stream: can-accept-bytes when
    // room is left, or once the socket drains.
    std::lock_guard lock(logger->queueMutex);
    logger->sendAwaitsStreamEvent = true;
    if (logger->queue.empty() && logger->sendUsed == 0) broadcastQueueEmptiedLocked(logger);
}

// ---- Settings ----

// The buffer file changed: the file stream is closed and, with a path set,
// opened again (with the path's file). While a viewer is connected it is not:
// the queue goes to the viewer, and the file is opened when the connection ends.
void fileBufferingOptionsChanged(Logger* logger) {
    {
        std::lock_guard lock(logger->settingsMutex);
        logger->bufferFile = logger->requestedBufferFile;
    }
    closeBufferWriteStream(logger);
    if (!logger->connected) createBufferWriteStream(logger);
}

// The viewer host or port changed: the connection ends; with neither a host nor
// browsing there is nothing left to watch, else the probe starts again (for the
// new host) and, when reachable, browsing follows option bit 2 and a connection
// is tried.
void remoteSettingsChanged(Logger* logger) {
    {
        std::lock_guard lock(logger->settingsMutex);
        logger->host = logger->requestedHost;
        logger->port = logger->requestedPort;
    }
    if (logger->stream) writeStreamTerminated(logger);
    const bool browse = logger->options & kLoggerOption_BrowseBonjour;
    if (logger->host.empty() && !browse) {
        stopBrowsing(logger);
        stopReconnectTimer(logger);
        stopReachabilityChecking(logger);
        return;
    }
    stopReachabilityChecking(logger);
    startReachabilityChecking(logger);
    if (logger->targetReachable) {
        if (browse)
            startBrowsing(logger);
        else
            stopBrowsing(logger);
        tryConnect(logger);
    }
}

// ---- The worker ----

void workerMain(Logger* logger) {
    tWorkerLogger = logger;
    logger->runLoop = NSRunLoop::currentRunLoop();
    auto pushed = std::make_shared<NSRunLoopSource>([logger] { writeMoreData(logger); });
    logger->runLoop->addSource(pushed, NSDefaultRunLoopMode);
    {
        std::lock_guard lock(logger->queueMutex);
        logger->messagePushed = pushed;
    }
    auto fileChanged = std::make_shared<NSRunLoopSource>([logger] { fileBufferingOptionsChanged(logger); });
    auto settingsChanged = std::make_shared<NSRunLoopSource>([logger] { remoteSettingsChanged(logger); });
    {
        // A setting handed over from now on signals its source.
        std::lock_guard lock(logger->settingsMutex);
        logger->host = logger->requestedHost;
        logger->port = logger->requestedPort;
        logger->bufferFile = logger->requestedBufferFile;
        logger->bufferFileChanged = fileChanged;
        logger->remoteSettingsChanged = settingsChanged;
    }
    createBufferWriteStream(logger);
    logger->runLoop->addSource(fileChanged, NSDefaultRunLoopMode);
    logger->runLoop->addSource(settingsChanged, NSDefaultRunLoopMode);
    // Whatever was queued before the source existed is sent on the first pass.
    pushed->signal();
    startReachabilityChecking(logger);

    NSTimeInterval wait = 0.1;
    while (!logger->quit) {
        const NSRunLoopRunResult result = logger->runLoop->runInMode(NSDefaultRunLoopMode, wait, true);
        if (result == NSRunLoopRunResult::Finished || result == NSRunLoopRunResult::Stopped) break;
        if (result == NSRunLoopRunResult::HandledSource)
            wait = 0;
        else
            wait = std::clamp(wait + 0.0005, 0.1, 1.0);
    }

    stopBrowsing(logger);
    stopReachabilityChecking(logger);
    stopReconnectTimer(logger);
    logger->connected = false;
    closeStream(logger);
    requeueUnsent(logger);
    closeBufferReadStream(logger);
    // What is still queued goes to the buffer file: also when the file is open
    // already (entries pushed since the last send step would be lost otherwise).
    bool queued;
    {
        std::lock_guard lock(logger->queueMutex);
        queued = !logger->queue.empty();
    }
    if (logger->bufferWriteStream && queued)
        flushQueueToBufferStream(logger);
    else if (!logger->bufferFile.empty() && queued)
        createBufferWriteStream(logger);
    closeBufferWriteStream(logger);
    logger->options |= kLoggerOption_LogToConsole;
    {
        std::lock_guard lock(logger->queueMutex);
        logger->messagePushed = nullptr;
    }
    {
        std::lock_guard lock(logger->settingsMutex);
        logger->bufferFileChanged = nullptr;
        logger->remoteSettingsChanged = nullptr;
    }
    pushed->invalidate();
    fileChanged->invalidate();
    settingsChanged->invalidate();
    logger->runLoop = nullptr;
    tWorkerLogger = nullptr;
    // The TLS streams of this thread left per-thread state in OpenSSL: free it
    // now rather than at the thread's very end, which at process exit may come
    // after OpenSSL's own exit handler has run.
    OPENSSL_thread_stop();
    {
        std::lock_guard lock(logger->queueMutex);
        logger->worker = nullptr;
        logger->workerEnded = true;
    }
    logger->queueEmptied.notify_all();
}

// `partsBytes`: the size of the parts that `add` adds.
template <typename Add>
void pushEntry(Logger* logger, std::string_view domain, int32_t level, std::size_t partsBytes, const Add& add) {
    logger = LoggerStart(logger);
    const uint32_t sequence = logger->sequence.fetch_add(1, std::memory_order_seq_cst) + 1;
    // The type, the tag and the level come first.
    partsBytes += 6 + (domain.empty() ? 0 : 6 + domain.size()) + (level != 0 ? 6 : 0);
    LoggerMessage message = LoggerMessageCreate(sequence, partsBytes);
    LoggerMessageAddInt32(message, LOGMSG_TYPE_LOG, PART_KEY_MESSAGE_TYPE);
    if (!domain.empty()) LoggerMessageAddString(message, domain, PART_KEY_TAG);
    if (level != 0) LoggerMessageAddInt32(message, level, PART_KEY_LEVEL);
    add(message);
    LoggerMessageFinalize(message);
    LoggerPushMessageToQueue(logger, std::move(message));
}

}  // namespace

Logger* LoggerInit() {
    auto* logger = new Logger;
    {
        std::lock_guard lock(gAllLoggersMutex);
        gAllLoggers.push_back(logger);
        if (!gExitHandlerRegistered) {
            gExitHandlerRegistered = true;
            // Objects made before the handler is registered are destroyed after it
            // has run: the ones the worker reads must outlive it.
            UIDevice::currentDevice();
            NSBundle::mainBundle();
            // OpenSSL frees its global and per-thread state in an exit handler of
            // its own, registered when it starts: that must run after ours.
            OPENSSL_init_ssl(0, nullptr);
            std::atexit(LoggerFlushAllOnExit);
        }
    }
    std::lock_guard lock(gDefaultLoggerMutex);
    if (!gDefaultLogger) gDefaultLogger = logger;
    return logger;
}

Logger* LoggerGetDefaultLogger() {
    {
        std::lock_guard lock(gDefaultLoggerMutex);
        if (gDefaultLogger) return gDefaultLogger;
    }
    return LoggerInit();
}

Logger* LoggerStart(Logger* logger) {
    if (!logger) logger = LoggerGetDefaultLogger();
    std::call_once(logger->startOnce, [logger] {
        logger->started = true;
        auto thread = std::make_shared<NSThread>([logger] { workerMain(logger); });
        thread->setName("RemoteLogger");
        {
            std::lock_guard lock(logger->queueMutex);
            logger->worker = thread;
        }
        thread->start();
        if (logger->options & kLoggerOption_CaptureSystemConsole) RemoteLoggerInternal::startConsoleCapture(logger);
    });
    return logger;
}

void LoggerPushMessageToQueue(Logger* logger, LoggerMessage message) {
    const uint32_t sequence = LoggerMessageGetSeq(message);
    std::shared_ptr<NSRunLoopSource> source;
    bool workerRuns;
    {
        std::lock_guard lock(logger->queueMutex);
        insertLocked(logger, QueuedMessage{std::move(message), sequence, 0});
        enforceBoundLocked(logger);
        // Signalled only when that leads somewhere: a send step that waits for the
        // stream's next event will take this message then; a source still
        // signalled will run the send step after this insert.
        if (!logger->sendAwaitsStreamEvent) source = logger->messagePushed;
        workerRuns = logger->worker != nullptr;
        ++logger->pushed;
    }
    if (source) {
        if (!source->isSignalled()) source->signal();
    } else if (!workerRuns && (logger->options & kLoggerOption_LogToConsole)) {
        std::lock_guard lock(logger->queueMutex);
        printQueueLocked(logger);
        broadcastQueueEmptiedLocked(logger);
    }
}

void LogImageData(std::string_view domain, int32_t level, int32_t width, int32_t height,
                  const std::shared_ptr<NSData>& data) {
    const bool sized = width != 0 && height != 0;
    pushEntry(nullptr, domain, level, (sized ? 12 : 0) + (data ? 6 + data->length() : 0), [&](LoggerMessage& message) {
        if (sized) {
            LoggerMessageAddInt32(message, width, PART_KEY_IMAGE_WIDTH);
            LoggerMessageAddInt32(message, height, PART_KEY_IMAGE_HEIGHT);
        }
        if (data) LoggerMessageAddData(message, data->bytes(), data->length(), PART_TYPE_IMAGE);
    });
}

void LogTextTo(Logger* logger, std::string_view domain, int32_t level, std::string_view text) {
    pushEntry(logger, domain, level, 6 + text.size(),
              [&](LoggerMessage& message) { LoggerMessageAddString(message, text, PART_KEY_MESSAGE); });
}

void LoggerFlush(Logger* logger, bool waitForConnection) {
    if (!logger) {
        std::lock_guard lock(gDefaultLoggerMutex);
        logger = gDefaultLogger;
    }
    if (!logger || tWorkerLogger == logger) return;
    // Buffering means a buffer file that is open: one that could not be opened
    // takes nothing, and waiting for it would never end.
    const bool buffered = logger->bufferFileOpen;
    std::unique_lock lock(logger->queueMutex);
    if (!(logger->connected || buffered || waitForConnection) || logger->queue.empty() || logger->workerEnded) return;
    // Waits for the next broadcast. A send step is asked for, so that one comes
    // even when the worker's last step ran just before this call (a buffer file
    // that refuses bytes keeps the queue full, and nothing else would run one).
    const uint64_t seen = logger->emptiedBroadcasts;
    const auto source = logger->messagePushed;
    lock.unlock();
    if (source) source->signal();
    lock.lock();
    logger->queueEmptied.wait(lock, [&] { return logger->emptiedBroadcasts != seen || logger->workerEnded; });
}

// Besides flushing, the workers are stopped before the process goes on to
// destroy its static objects: a worker still running then would read objects
// already destroyed. A worker that does not stop within a second is left alone.
void LoggerFlushAllOnExit() {
    std::lock_guard lock(gAllLoggersMutex);
    for (Logger* logger : gAllLoggers) LoggerFlush(logger, false);
    for (Logger* logger : gAllLoggers) {
        std::shared_ptr<NSThread> worker;
        {
            std::lock_guard queueLock(logger->queueMutex);
            worker = logger->worker;
        }
        if (!worker || tWorkerLogger == logger) continue;
        logger->quit = true;
        performOnThread(
            worker, [] { NSRunLoop::currentRunLoop()->stop(); }, false);
        std::unique_lock queueLock(logger->queueMutex);
        logger->queueEmptied.wait_for(queueLock, std::chrono::seconds(1), [&] { return logger->worker == nullptr; });
    }
}

// ---- Test support ----

void LoggerSetViewerHostForTesting(Logger* logger, const std::string& host, uint16_t port) {
    std::shared_ptr<NSRunLoopSource> source;
    {
        std::lock_guard lock(logger->settingsMutex);
        logger->requestedHost = host;
        logger->requestedPort = port;
        source = logger->remoteSettingsChanged;
    }
    if (source) source->signal();
}

void LoggerSetBufferFileForTesting(Logger* logger, const std::string& path) {
    std::shared_ptr<NSRunLoopSource> source;
    {
        std::lock_guard lock(logger->settingsMutex);
        logger->requestedBufferFile = path;
        source = logger->bufferFileChanged;
    }
    if (source) source->signal();
}

bool LoggerSetOptionsForTesting(Logger* logger, uint32_t options) {
    if (logger->started) return false;
    logger->options = options;
    return true;
}

bool LoggerSetServiceForTesting(Logger* logger, const std::string& type, const std::string& name) {
    if (logger->started) return false;
    logger->serviceType = type;
    logger->serviceName = name;
    return true;
}

uint32_t LoggerOptionsForTesting(Logger* logger) { return logger->options; }

std::vector<LoggerMessage> LoggerQueuedMessagesForTesting(Logger* logger) {
    std::lock_guard lock(logger->queueMutex);
    std::vector<LoggerMessage> out;
    for (const auto& message : logger->queue) out.push_back(message.bytes);
    return out;
}

uint32_t LoggerStreamsEndedForTesting(Logger* logger) { return logger->streamsEnded; }

uint32_t LoggerEntryCountForTesting(Logger* logger) { return logger->pushed; }

bool LoggerIsConnectedForTesting(Logger* logger) { return logger->connected; }

void LoggerStopForTesting(Logger* logger) {
    RemoteLoggerInternal::stopConsoleCapture(logger);
    std::shared_ptr<NSThread> worker;
    {
        std::lock_guard lock(logger->queueMutex);
        worker = logger->worker;
    }
    logger->quit = true;
    if (worker) {
        std::shared_ptr<NSRunLoop> loop;
        // The worker's run loop: stopping it ends the run at once.
        std::unique_lock lock(logger->queueMutex);
        while (logger->worker) {
            lock.unlock();
            performOnThread(
                worker, [] { NSRunLoop::currentRunLoop()->stop(); }, false);
            lock.lock();
            logger->queueEmptied.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    // The worker's thread object may still be finishing: wait until it has.
    while (worker && !worker->isFinished()) std::this_thread::yield();
    {
        std::lock_guard lock(gAllLoggersMutex);
        gAllLoggers.erase(std::remove(gAllLoggers.begin(), gAllLoggers.end(), logger), gAllLoggers.end());
    }
    {
        std::lock_guard lock(gDefaultLoggerMutex);
        if (gDefaultLogger == logger) gDefaultLogger = nullptr;
    }
    delete logger;
}
