// The remote debug logger against the test viewer on 127.0.0.1 (TLS):
// - 100,000 text entries of 200 bytes through LogMessageTo to a connected viewer, against the
//   floor: the same framed bytes written with plain SSL_write calls over a loopback TLS
//   connection to the same viewer (goal: at least a third of the floor's throughput);
// - one LogMessageTo while the worker is stalled (the viewer does not read), against a
//   mutex-guarded std::deque push of the same bytes, framed by the caller (goal: within 3
//   times); and, for reference, against a push of a copy of bytes framed beforehand.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "Foundation/NSFormatArg.h"
#include "Foundation/NSString.h"
#include "LoggerViewer/LoggerViewer.h"
#include "RemoteLogger/LoggerClient.h"
#include "RemoteLogger/LoggerMessage.h"
#include "RemoteLogger/LoggerTesting.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kBatch = 10000;
const std::string kText(200, 'x');

// A text entry as LogMessageTo frames it.
LoggerMessage framedEntry(uint32_t sequence) {
    LoggerMessage message = LoggerMessageCreate(sequence);
    LoggerMessageAddInt32(message, LOGMSG_TYPE_LOG, PART_KEY_MESSAGE_TYPE);
    LoggerMessageAddString(message, "bench", PART_KEY_TAG);
    LoggerMessageAddString(message, kText, PART_KEY_MESSAGE);
    LoggerMessageFinalize(message);
    return message;
}

void BM_LogMessageToConnectedViewer(benchmark::State& state) {
    const auto text = NSString::stringWithText(kText);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoggerViewer viewer;
        Logger* logger = LoggerInit();
        LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection);
        LoggerSetViewerHostForTesting(logger, "127.0.0.1", viewer.port());
        LoggerStart(logger);
        viewer.waitForMessages(1);  // the client information: connected
        state.ResumeTiming();
        // In batches that stay below the queue's 8 MiB bound (a producer that
        // outruns the network loses the oldest entries by design).
        for (int i = 0; i < kEntries; ++i) {
            LogMessageTo(logger, "bench", 0, "%@", text);
            if (i % kBatch == kBatch - 1) LoggerFlush(logger, false);
        }
        const bool complete = viewer.waitForMessages(1 + kEntries);
        state.PauseTiming();
        if (!complete) {
            LoggerStopForTesting(logger);
            state.SkipWithError("the viewer did not get every entry");
            break;
        }
        bytes += viewer.bytesReceived();
        LoggerStopForTesting(logger);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LogMessageToConnectedViewer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SSLWriteFloor(benchmark::State& state) {
    std::vector<LoggerMessage> messages;
    for (int i = 1; i <= kEntries; ++i) messages.push_back(framedEntry(static_cast<uint32_t>(i)));
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoggerViewer viewer;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(viewer.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) != 1) state.SkipWithError("no TLS connection");
        state.ResumeTiming();
        for (const auto& m : messages) SSL_write(ssl, m.data(), static_cast<int>(m.size()));
        const bool complete = viewer.waitForMessages(kEntries);
        state.PauseTiming();
        if (!complete) {
            state.SkipWithError("the viewer did not get every entry");
            break;
        }
        bytes += viewer.bytesReceived();
        SSL_free(ssl);
        close(fd);
        state.ResumeTiming();
    }
    SSL_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SSLWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The worker stalled: the viewer reads nothing, so the logger's writes find no room.
void BM_LogMessageToStalledWorker(benchmark::State& state) {
    LoggerViewer::Options options;
    options.receiveBuffer = 4096;
    LoggerViewer viewer(options);
    Logger* logger = LoggerInit();
    LoggerSetOptionsForTesting(logger, kLoggerOption_UseSSL | kLoggerOption_BufferLogsUntilConnection);
    LoggerSetViewerHostForTesting(logger, "127.0.0.1", viewer.port());
    LoggerStart(logger);
    viewer.waitForMessages(1);
    viewer.pause();
    const auto text = NSString::stringWithText(kText);
    for (auto _ : state) LogMessageTo(logger, "bench", 0, "%@", text);
    viewer.resume();
    LoggerStopForTesting(logger);
}
BENCHMARK(BM_LogMessageToStalledWorker);

// The floors of one LogMessageTo: a caller that frames the same entry itself
// (formatting, time, thread, tag, text: the same bytes) and pushes it into a
// mutex-guarded std::deque, bounded like the logger's queue; and a push of a
// copy of bytes framed once before (no building at all).
struct BoundedDeque {
    std::mutex mutex;
    std::deque<LoggerMessage> queue;
    std::size_t bytes = 0;
    void push(LoggerMessage message) {
        std::lock_guard lock(mutex);
        bytes += message.size();
        queue.push_back(std::move(message));
        while (bytes > (8u << 20)) {
            bytes -= queue.front().size();
            queue.pop_front();
        }
    }
};

void BM_MutexDequePushOfBuiltEntry(benchmark::State& state) {
    const auto text = NSString::stringWithText(kText);
    BoundedDeque deque;
    std::atomic<uint32_t> sequence{0};
    for (auto _ : state) {
        const NSFormatArg args[] = {NSFormatArg(text), NSFormatArg()};
        const std::string formatted = NSFormatText("%@", args, 1);
        LoggerMessage message = LoggerMessageCreate(sequence.fetch_add(1) + 1, 6 + 11 + 6 + formatted.size());
        LoggerMessageAddInt32(message, LOGMSG_TYPE_LOG, PART_KEY_MESSAGE_TYPE);
        LoggerMessageAddString(message, "bench", PART_KEY_TAG);
        LoggerMessageAddString(message, formatted, PART_KEY_MESSAGE);
        LoggerMessageFinalize(message);
        deque.push(std::move(message));
    }
}
BENCHMARK(BM_MutexDequePushOfBuiltEntry);

void BM_MutexDequePushOfCopiedBytes(benchmark::State& state) {
    const LoggerMessage message = framedEntry(1);
    BoundedDeque deque;
    for (auto _ : state) deque.push(message);
}
BENCHMARK(BM_MutexDequePushOfCopiedBytes);

}  // namespace
