/*
 * Tests socket streams against a viewer that listens on this machine and reads length-prefixed
 * messages, over TLS and plain TCP. A test makes a stream pair, attaches a StreamClient, sets the
 * TLS settings if needed, fills the client's data and only then opens the stream. From there the
 * run loop drives everything: each can-accept event makes the client write from where it stopped,
 * until all is written or the stream ends. The tests cover intact delivery, a slow reader, peers
 * that fail, connections that cannot open, and settings that are refused.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <vector>

#include "CFNetwork/CFNetServices.h"
#include "CFNetwork/CFStream.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "LoggerViewer/LoggerViewer.h"
#include "TestSupport/Watchdog.h"

namespace {

// A framed message as the viewer reads it: a 4-byte big-endian length, then the bytes.
std::vector<uint8_t> framed(std::size_t length, uint8_t fill) {
    // Fills the whole buffer first and then overwrites the four length bytes. framed(300, 'a')
    // starts with 0, 0, 1, 44, as 300 is 256 + 44, and is 304 bytes long.
    std::vector<uint8_t> out(4 + length, fill);
    out[0] = static_cast<uint8_t>(length >> 24);
    out[1] = static_cast<uint8_t>(length >> 16);
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    return out;
}

std::shared_ptr<NSDictionary> loggerSSLSettings(std::string_view level) {
    // Only the level differs between callers. The peer name is an explicit null object, which is
    // not the same as leaving the key out, and the certificate chain is not validated.
    return NSDictionary::dictionaryWithPairs({
        {NSString::stringWithText(kCFStreamSSLLevel), NSString::stringWithText(std::string(level))},
        {NSString::stringWithText(kCFStreamSSLValidatesCertificateChain), NSNumber::numberWithBool(false)},
        {NSString::stringWithText(kCFStreamSSLIsServer), NSNumber::numberWithBool(false)},
        {NSString::stringWithText(kCFStreamSSLPeerName), NSNull::null()},
    });
}

// A write stream scheduled on the test's run loop that records its events and,
// once it can take bytes, writes `data` (from its new front after each short write).
struct StreamClient {
    CFWriteStreamRef stream;
    std::vector<CFOptionFlags> events;
    std::vector<uint8_t> data;
    // Bytes the stream has taken so far, and so also the index of the next byte to send. It never
    // passes data.size().
    std::size_t written = 0;
    // Counts the writes that took at least one byte.
    std::size_t shortOrFullWrites = 0;
    // Set once a write took nothing although bytes were left, which means that there was no room.
    bool blockedOnce = false;

    // Must run before the stream is opened, or there is no client and no run loop to deliver
    // events to. The stream keeps a pointer to this object as its info, so the client must not
    // move while events can arrive.
    void attach(const CFWriteStreamRef& s) {
        stream = s;
        CFStreamClientContext context{0, this};
        // A failed ASSERT leaves only this function, not the calling test, which would go on with
        // an unscheduled stream.
        ASSERT_TRUE(CFWriteStreamSetClient(
            stream,
            kCFStreamEventOpenCompleted | kCFStreamEventCanAcceptBytes | kCFStreamEventErrorOccurred |
                kCFStreamEventEndEncountered,
            [](const CFWriteStreamRef&, CFOptionFlags event, void* info) {
                auto* self = static_cast<StreamClient*>(info);
                self->events.push_back(event);
                if (event == kCFStreamEventCanAcceptBytes) self->writeMore();
            },
            &context));
        CFWriteStreamScheduleWithRunLoop(stream, NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    }

    void writeMore() {
        // With nothing left no write is tried, so blockedOnce can only be set while bytes are
        // still waiting.
        if (written == data.size()) return;
        const CFIndex n =
            CFWriteStreamWrite(stream, data.data() + written, static_cast<CFIndex>(data.size() - written));
        // One write is made per event, and the rest waits for the next one. A negative result
        // changes nothing here, because the tests learn of a failure from the error event.
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            ++shortOrFullWrites;
        } else if (n == 0) {
            blockedOnce = true;
        }
    }

    bool saw(CFOptionFlags event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    bool ended() const { return saw(kCFStreamEventErrorOccurred) || saw(kCFStreamEventEndEncountered); }
};

TEST(CFSocketStream, WritesFramedBytesOverTLSAndPlainTCP) {
    for (bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        LoggerViewer::Options options;
        options.tls = tls;
        LoggerViewer viewer(options);
        CFWriteStreamRef stream;
        CFReadStreamRef readStream;
        CFStreamCreatePairWithSocketToHost("127.0.0.1", viewer.port(), &readStream, &stream);
        StreamClient client;
        client.attach(stream);
        // The settings have to be in place before the open, as the handshake belongs to opening
        // the connection.
        if (tls) {
            ASSERT_TRUE(CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings,
                                                 loggerSSLSettings(kCFStreamSocketSecurityLevelTLSv1_0SSLv3)));
        }
        client.data = framed(300, 'a');
        // Follows the first message without a gap, 304 and then 9 bytes, so the viewer can only
        // part them by their length prefixes.
        const auto second = framed(5, 'b');
        client.data.insert(client.data.end(), second.begin(), second.end());
        Watchdog watchdog("stream write");
        ASSERT_TRUE(CFWriteStreamOpen(stream));
        // Opening returns before the connection stands. The completed event comes later, through
        // the run loop.
        EXPECT_EQ(CFWriteStreamGetStatus(stream), kCFStreamStatusOpening);
        // Also stops when the stream ends, so that a failed connection shows up in the checks
        // below rather than as an endless wait.
        runCurrentLoopUntil([&] { return client.written == client.data.size() || client.ended(); }, "written");
        // Written means only that the stream took the bytes. The viewer still has to receive and
        // split them.
        ASSERT_TRUE(viewer.waitForMessages(2));
        EXPECT_EQ(client.events.front(), kCFStreamEventOpenCompleted);
        EXPECT_EQ(CFWriteStreamGetStatus(stream), kCFStreamStatusOpen);
        // Both halves share one socket, so the read half is open too, although only the write half
        // was opened.
        EXPECT_EQ(CFReadStreamGetStatus(readStream), kCFStreamStatusOpen);
        EXPECT_EQ(viewer.messages(), (std::vector<std::vector<uint8_t>>{framed(300, 'a'), second}));
        CFWriteStreamClose(stream);
        EXPECT_EQ(CFWriteStreamGetStatus(stream), kCFStreamStatusClosed);
        EXPECT_FALSE(CFWriteStreamCanAcceptBytes(stream));
        // A closed stream answers with -1, not with 0, which would mean that there is no room at
        // the moment.
        EXPECT_EQ(CFWriteStreamWrite(stream, client.data.data(), 1), -1);
    }
}

TEST(CFSocketStream, ResolvesAHostNameOffTheRunLoop) {
    LoggerViewer viewer;
    CFWriteStreamRef stream;
    // The read half is not wanted here, so null is passed in its place. The name has to be looked
    // up before there is an address to connect to.
    CFStreamCreatePairWithSocketToHost("localhost", viewer.port(), nullptr, &stream);
    StreamClient client;
    client.attach(stream);
    ASSERT_TRUE(CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings,
                                         loggerSSLSettings(kCFStreamSocketSecurityLevelNegotiatedSSL)));
    client.data = framed(10, 'x');
    Watchdog watchdog("localhost");
    ASSERT_TRUE(CFWriteStreamOpen(stream));
    runCurrentLoopUntil([&] { return client.written == client.data.size() || client.ended(); }, "written");
    ASSERT_TRUE(viewer.waitForMessages(1));
    EXPECT_EQ(viewer.messages().front(), framed(10, 'x'));
}

// A full socket takes part of a write or nothing; can-accept-bytes comes back
// once the peer reads again, and everything arrives in order.
TEST(CFSocketStream, ShortWritesAgainstASlowReaderContinueFromTheNewFront) {
    for (bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        LoggerViewer::Options options;
        options.tls = tls;
        // A small receive buffer on a viewer that starts paused makes the sending side fill up
        // soon.
        options.receiveBuffer = 4096;
        options.startPaused = true;
        LoggerViewer viewer(options);
        CFWriteStreamRef stream;
        CFStreamCreatePairWithSocketToHost("127.0.0.1", viewer.port(), nullptr, &stream);
        StreamClient client;
        client.attach(stream);
        if (tls)
            CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings,
                                     loggerSSLSettings(kCFStreamSocketSecurityLevelNegotiatedSSL));
        // More than the socket buffers hold (up to 4 MiB of sending buffer) while the viewer does not read.
        for (int i = 0; i < 64; ++i) {
            // Each message has its own length and fill byte, so one that is lost, swapped or
            // resumed at the wrong byte is noticed. Together they come to 7682272 bytes, well
            // above 4 MiB.
            const auto message = framed(120000 + i, static_cast<uint8_t>(i));
            client.data.insert(client.data.end(), message.begin(), message.end());
        }
        Watchdog watchdog("slow reader");
        ASSERT_TRUE(CFWriteStreamOpen(stream));
        // Being blocked is the expected way out. The other two only keep the wait from hanging,
        // and the checks after it fail if one of them was the reason.
        runCurrentLoopUntil(
            [&] { return client.blockedOnce || client.ended() || client.written == client.data.size(); }, "blocked");
        EXPECT_FALSE(CFWriteStreamCanAcceptBytes(stream));
        EXPECT_LT(client.written, client.data.size());
        // Nothing else restarts the writing: once the viewer reads, room appears, a new can-accept
        // event comes and writeMore goes on at written.
        viewer.resume();
        runCurrentLoopUntil([&] { return client.written == client.data.size() || client.ended(); }, "drained");
        ASSERT_TRUE(viewer.waitForMessages(64));
        const auto messages = viewer.messages();
        for (int i = 0; i < 64; ++i) EXPECT_EQ(messages[i], framed(120000 + i, static_cast<uint8_t>(i))) << i;
        // At least one write succeeded before the socket was full and one after it had drained.
        EXPECT_GT(client.shortOrFullWrites, 1u);
        EXPECT_FALSE(client.ended());
    }
}

// Every way a peer can fail ends in one error or end event; a peer that goes
// away while we write gives an error, not SIGPIPE.
TEST(CFSocketStream, FailingPeersEndTheStream) {
    // One way for the peer to fail. The byte count matters to the two kinds that act after some
    // bytes and is 0 for the refused handshake.
    struct Case {
        const char* name;
        LoggerViewer::Misbehaviour misbehaviour;
        std::size_t afterBytes;
        bool tls;
    };
    const Case cases[] = {
        {"refused handshake", LoggerViewer::Misbehaviour::RefuseHandshake, 0, true},
        {"closed mid-message (TLS)", LoggerViewer::Misbehaviour::CloseAfterBytes, 1000, true},
        {"closed mid-message (plain)", LoggerViewer::Misbehaviour::CloseAfterBytes, 1000, false},
        {"reset mid-message", LoggerViewer::Misbehaviour::ResetAfterBytes, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerViewer::Options options;
        options.tls = c.tls;
        options.misbehaviour = c.misbehaviour;
        options.afterBytes = c.afterBytes;
        LoggerViewer viewer(options);
        CFWriteStreamRef stream;
        CFStreamCreatePairWithSocketToHost("127.0.0.1", viewer.port(), nullptr, &stream);
        StreamClient client;
        client.attach(stream);
        if (c.tls)
            CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings,
                                     loggerSSLSettings(kCFStreamSocketSecurityLevelNegotiatedSSL));
        // 16 << 20 is 16777216 bytes. The peer gives up after 1000 at most, so the client is still
        // writing when that happens and cannot finish first.
        client.data = framed(16 << 20, 'z');  // more than the socket buffers hold
        Watchdog watchdog(c.name);
        ASSERT_TRUE(CFWriteStreamOpen(stream));
        runCurrentLoopUntil([&] { return client.ended(); }, "ended");
        // Whether a vanished peer shows as an error or as an end depends on how it left and on
        // when that is noticed, so both are accepted.
        EXPECT_TRUE(CFWriteStreamGetStatus(stream) == kCFStreamStatusError ||
                    CFWriteStreamGetStatus(stream) == kCFStreamStatusAtEnd);
        EXPECT_LT(client.written, client.data.size());
        // An error code is expected only with the error status; a stream at its end need not have
        // one.
        if (CFWriteStreamGetStatus(stream) == kCFStreamStatusError) {
            EXPECT_NE(CFWriteStreamGetError(stream).error, 0);
        }
    }
}

TEST(CFSocketStream, OpeningFailuresComeAsErrorEvents) {
    // A port nobody listens on: take one from a viewer that is gone.
    uint16_t closedPort;
    {
        // The inner block destroys the viewer, which frees its port before the streams below are
        // made.
        LoggerViewer gone;
        closedPort = gone.port();
    }
    // A stream that is made but not yet opened, with the error that its opening must report.
    struct Case {
        const char* name;
        CFWriteStreamRef stream;
        long domain;
        int32_t error;
    };
    std::vector<Case> cases;
    {
        CFWriteStreamRef refused;
        CFStreamCreatePairWithSocketToHost("127.0.0.1", closedPort, nullptr, &refused);
        cases.push_back({"connection refused", refused, kCFStreamErrorDomainPOSIX, ECONNREFUSED});
        CFWriteStreamRef noAddresses;
        CFStreamCreatePairWithSocketToNetService(
            std::make_shared<CFNetService>("viewer", "_x._tcp", "local.", std::vector<uint8_t>(),
                                           std::vector<std::string>(), 4000),
            nullptr, &noAddresses);
        cases.push_back(
            {"service without addresses", noAddresses, kCFStreamErrorDomainNetServices, kCFNetServicesErrorNotFound});
        // This service does have an address. The port is closed, so a connection attempt would
        // give ECONNREFUSED; the expected "not found" shows that cancelling stops the opening
        // before any attempt.
        auto cancelledService = std::make_shared<CFNetService>("viewer", "_x._tcp", "local.", std::vector<uint8_t>(),
                                                               std::vector<std::string>{"127.0.0.1"}, closedPort);
        CFNetServiceCancel(cancelledService);
        CFWriteStreamRef cancelled;
        CFStreamCreatePairWithSocketToNetService(cancelledService, nullptr, &cancelled);
        cases.push_back({"cancelled service", cancelled, kCFStreamErrorDomainNetServices, kCFNetServicesErrorNotFound});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamClient client;
        client.attach(c.stream);
        Watchdog watchdog(c.name);
        // Opening still returns true for a stream that is bound to fail. The failure comes only
        // through the event.
        ASSERT_TRUE(CFWriteStreamOpen(c.stream));
        runCurrentLoopUntil([&] { return client.ended(); }, "ended");
        // Exactly one event: no open-completed before the error and no end after it.
        EXPECT_EQ(client.events, std::vector<CFOptionFlags>{kCFStreamEventErrorOccurred});
        EXPECT_EQ(CFWriteStreamGetStatus(c.stream), kCFStreamStatusError);
        EXPECT_EQ(CFWriteStreamGetError(c.stream).domain, c.domain);
        EXPECT_EQ(CFWriteStreamGetError(c.stream).error, c.error);
    }
}

TEST(CFSocketStream, RefusesSettingsItCannotHonour) {
    CFWriteStreamRef stream;
    // The stream is never opened successfully in this test, so nothing has to listen on the port.
    CFStreamCreatePairWithSocketToHost("127.0.0.1", 9, nullptr, &stream);
    const auto key = [](NSStringConstant k) { return NSString::stringWithText(k); };
    // The value is valid here, so it is the property name that is refused.
    EXPECT_FALSE(CFWriteStreamSetProperty(stream, "kCFStreamPropertySocketNativeHandle",
                                          loggerSSLSettings(kCFStreamSocketSecurityLevelNegotiatedSSL)));
    // The right property with a string where a dictionary is needed.
    EXPECT_FALSE(CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings, NSString::stringWithText("TLS")));
    // A dictionary with a level that is not supported.
    EXPECT_FALSE(CFWriteStreamSetProperty(
        stream, kCFStreamPropertySSLSettings,
        NSDictionary::dictionaryWithPairs({{key(kCFStreamSSLLevel), NSString::stringWithText("SSLv2")}})));
    // The stream can only take the client's part in the handshake, so asking for the server's part
    // is refused.
    EXPECT_FALSE(CFWriteStreamSetProperty(
        stream, kCFStreamPropertySSLSettings,
        NSDictionary::dictionaryWithPairs({{key(kCFStreamSSLIsServer), NSNumber::numberWithBool(true)}})));
    // Valid settings are still accepted after the refusals, so a refused call does not spoil the
    // stream.
    EXPECT_TRUE(CFWriteStreamSetProperty(stream, kCFStreamPropertySSLSettings,
                                         loggerSSLSettings(kCFStreamSocketSecurityLevelNegotiatedSSL)));
    // Not scheduled: there is nowhere to deliver the open.
    EXPECT_FALSE(CFWriteStreamOpen(stream));
    // A null stream is refused with false, not dereferenced.
    EXPECT_FALSE(CFWriteStreamOpen(nullptr));
}

}  // namespace
