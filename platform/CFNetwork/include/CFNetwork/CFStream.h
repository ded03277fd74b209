// Socket streams: a write stream and its read pair over one TCP connection to
// a host and port or to a resolved network service, optionally with TLS.
//
// A stream does its work on the run loop it is scheduled on: opening resolves a
// host name on a thread of its own (never on the caller's run loop), connects a
// non-blocking socket and, with SSL settings, performs the TLS handshake; one
// process-wide poller thread watches the sockets of open streams and signals
// the run-loop source of the stream whose socket became ready. The client
// callback runs on that run loop for the events it asked for: open completed,
// can accept bytes (after the open, after every write that left room, and when
// a full socket drains), error and end (the peer closed the connection).
//
// Writes never block: a write takes what the socket (or TLS) accepts now and
// returns that count, 0 when nothing fits, -1 on an error. They go out with
// MSG_NOSIGNAL, so a peer that went away gives an error, never SIGPIPE.
//
// TLS is OpenSSL's client with partial writes and a moving write buffer
// allowed: after a short write the caller may go on from its data's new front.
// Both security levels mean the library's negotiated protocol range (OpenSSL 3
// offers no SSLv3).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSRunLoop;
class CFNetService;

using CFIndex = long;
using CFOptionFlags = unsigned long;

enum CFStreamStatus : CFIndex {
    kCFStreamStatusNotOpen = 0,
    kCFStreamStatusOpening = 1,
    kCFStreamStatusOpen = 2,
    kCFStreamStatusReading = 3,
    kCFStreamStatusWriting = 4,
    kCFStreamStatusAtEnd = 5,
    kCFStreamStatusClosed = 6,
    kCFStreamStatusError = 7,
};

inline constexpr CFOptionFlags kCFStreamEventNone = 0;
inline constexpr CFOptionFlags kCFStreamEventOpenCompleted = 1;
inline constexpr CFOptionFlags kCFStreamEventHasBytesAvailable = 2;
inline constexpr CFOptionFlags kCFStreamEventCanAcceptBytes = 4;
inline constexpr CFOptionFlags kCFStreamEventErrorOccurred = 8;
inline constexpr CFOptionFlags kCFStreamEventEndEncountered = 16;

// An error: errno values in the POSIX domain, getaddrinfo codes in the NetDB
// domain, OpenSSL's reason codes in the SSL domain, and in the net services
// domain -72002 for a service without addresses.
inline constexpr long kCFStreamErrorDomainPOSIX = 1;
inline constexpr long kCFStreamErrorDomainSSL = 3;
inline constexpr long kCFStreamErrorDomainNetServices = 10;
inline constexpr long kCFStreamErrorDomainNetDB = 12;
struct CFStreamError {
    long domain = 0;
    int32_t error = 0;
};

// The SSL settings: a dictionary set as the property kCFStreamPropertySSLSettings.
inline constexpr NSStringConstant kCFStreamPropertySSLSettings{"kCFStreamPropertySSLSettings"};
// The level (an NSString, one of the two levels below).
inline constexpr NSStringConstant kCFStreamSSLLevel{"kCFStreamSSLLevel"};
// Whether the peer's certificate chain is verified against the system's
// authorities (an NSNumber; default yes).
inline constexpr NSStringConstant kCFStreamSSLValidatesCertificateChain{"kCFStreamSSLValidatesCertificateChain"};
// Must be no (an NSNumber): only the client side exists.
inline constexpr NSStringConstant kCFStreamSSLIsServer{"kCFStreamSSLIsServer"};
// The server name sent and verified (an NSString), or NSNull for none.
inline constexpr NSStringConstant kCFStreamSSLPeerName{"kCFStreamSSLPeerName"};
inline constexpr NSStringConstant kCFStreamSocketSecurityLevelNegotiatedSSL{
    "kCFStreamSocketSecurityLevelNegotiatedSSL"};
inline constexpr NSStringConstant kCFStreamSocketSecurityLevelTLSv1_0SSLv3{"kCFStreamSocketSecurityLevelTLSv1_0SSLv3"};

class CFWriteStream;
class CFReadStream;
using CFWriteStreamRef = std::shared_ptr<CFWriteStream>;
using CFReadStreamRef = std::shared_ptr<CFReadStream>;

struct CFStreamClientContext {
    long version = 0;
    void* info = nullptr;
};
using CFWriteStreamClientCallBack =
    std::function<void(const CFWriteStreamRef& stream, CFOptionFlags event, void* info)>;

// The connection both streams of a pair share (src/CFSocketStream.cpp).
struct CFSocketConnection;

class CFWriteStream : public NSObject {
public:
    explicit CFWriteStream(std::shared_ptr<CFSocketConnection> connection);
    ~CFWriteStream() override;
    std::string className() const override { return "CFWriteStream"; }
    const std::shared_ptr<CFSocketConnection>& connection() const { return connection_; }

private:
    std::shared_ptr<CFSocketConnection> connection_;
};

class CFReadStream : public NSObject {
public:
    explicit CFReadStream(std::shared_ptr<CFSocketConnection> connection);
    ~CFReadStream() override;
    std::string className() const override { return "CFReadStream"; }
    const std::shared_ptr<CFSocketConnection>& connection() const { return connection_; }

private:
    std::shared_ptr<CFSocketConnection> connection_;
};

// A pair to host:port (a name or a numeric address). Either out-parameter may
// be null. Nothing happens until the write stream is opened.
void CFStreamCreatePairWithSocketToHost(std::string_view host, uint32_t port, CFReadStreamRef* readStream,
                                        CFWriteStreamRef* writeStream);
// A pair to a network service's resolved addresses and port, as the service
// holds them when the stream opens; a service without addresses fails the open
// with an error event.
void CFStreamCreatePairWithSocketToNetService(const std::shared_ptr<CFNetService>& service, CFReadStreamRef* readStream,
                                              CFWriteStreamRef* writeStream);

// Registers the callback for the events (or removes it with an empty callback or
// no events). False for a nil stream.
bool CFWriteStreamSetClient(const CFWriteStreamRef& stream, CFOptionFlags events, CFWriteStreamClientCallBack callback,
                            const CFStreamClientContext* context);
// kCFStreamPropertySSLSettings only, before the open. False for any other
// property, a value that is not a dictionary, an unknown level, a server
// setting, or after the open.
bool CFWriteStreamSetProperty(const CFWriteStreamRef& stream, std::string_view property, const id& value);
// Events on this run loop's thread in the mode (modes add up; one run loop).
void CFWriteStreamScheduleWithRunLoop(const CFWriteStreamRef& stream, const std::shared_ptr<NSRunLoop>& runLoop,
                                      const std::string& mode);
void CFWriteStreamUnscheduleFromRunLoop(const CFWriteStreamRef& stream, const std::shared_ptr<NSRunLoop>& runLoop,
                                        const std::string& mode);
// Starts opening; false when the stream was opened before or is not scheduled.
bool CFWriteStreamOpen(const CFWriteStreamRef& stream);
// Closes the connection (the read pair too); no event follows.
void CFWriteStreamClose(const CFWriteStreamRef& stream);
bool CFWriteStreamCanAcceptBytes(const CFWriteStreamRef& stream);
// The count written (possibly short), 0 when nothing fits now, -1 on an error
// (the stream is then in the error state).
CFIndex CFWriteStreamWrite(const CFWriteStreamRef& stream, const uint8_t* buffer, CFIndex length);
CFStreamStatus CFWriteStreamGetStatus(const CFWriteStreamRef& stream);
CFStreamError CFWriteStreamGetError(const CFWriteStreamRef& stream);

// The read pair: its status follows the connection's; closing it closes the connection.
CFStreamStatus CFReadStreamGetStatus(const CFReadStreamRef& stream);
void CFReadStreamClose(const CFReadStreamRef& stream);
