/*
 * Implements the write stream and its read pair as thin handles on one connection object that runs
 * a state machine: resolve, connect, an optional TLS handshake, open, done. Opening starts it;
 * after that the resolver and poller threads leave their results in a small mutex-guarded block
 * and signal the run-loop source, whose pass takes the next step and then delivers the collected
 * events. Writes go straight to the socket or to OpenSSL and ask the poller for a wake-up when
 * nothing fits. Properties have to be set and the stream scheduled before the open.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CFNetwork/CFNetServices.h"
#include "CFNetwork/CFStream.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSString.h"
#include "StreamPoller.h"

using CFNetworkInternal::pollerUnwatch;
using CFNetworkInternal::pollerWatch;

namespace {

// Socket writes through OpenSSL go out with MSG_NOSIGNAL: a BIO of our own
// over the non-blocking socket.
int bioWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    // The retry flag is what makes SSL_get_error say "want write" instead of reporting a failed
    // call. An interrupted call counts as a retry as well.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int bioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = recv(fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
    // A 0 from recv is the peer's end of data and is passed on without a retry flag, so OpenSSL
    // does not wait for more.
    return static_cast<int>(n);
}

// OpenSSL flushes its BIO during the handshake and takes 0 for a failure. Nothing is buffered
// here, so a flush has succeeded at once; other commands are answered with 0.
long bioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
    // A BIO that is not marked as initialised refuses reads and writes.
    BIO_set_init(bio, 1);
    return 1;
}

// One method table, made at first use and shared by the TLS connections. It has no destroy
// function, so freeing the BIO leaves the socket open for release() to drain and close.
BIO_METHOD* socketMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "wayminder socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

}  // namespace

// Owned by both streams of a pair. Everything but `shared` is touched only on
// the thread of the run loop the stream is scheduled on (or before scheduling).
struct CFSocketConnection : std::enable_shared_from_this<CFSocketConnection> {
    // The step the connection is at, finer than the public status: resolving, connecting and
    // handshaking all show as opening. Done covers failed, ended and closed; the status tells them
    // apart.
    enum class Phase { Idle, Resolving, Connecting, Handshaking, Open, Done };

    // Target.
    std::string host;
    uint16_t port = 0;
    std::shared_ptr<CFNetService> service;

    // TLS settings.
    bool tls = false;
    bool validateChain = true;
    std::string peerName;

    // Scheduling and the client.
    std::shared_ptr<NSRunLoop> runLoop;
    std::set<std::string> modes;
    std::shared_ptr<NSRunLoopSource> source;
    CFOptionFlags clientEvents = 0;
    CFWriteStreamClientCallBack callback;
    void* info = nullptr;
    // Weak, because the stream owns the connection. Once the write stream is gone no events are
    // delivered, even if the read stream keeps the connection alive.
    std::weak_ptr<CFWriteStream> writeStream;

    // The connection.
    Phase phase = Phase::Idle;
    CFStreamStatus status = kCFStreamStatusNotOpen;
    CFStreamError error;
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> addressLengths;
    // Index of the next address to try; it only moves forward, so each address gets one attempt.
    std::size_t nextAddress = 0;
    int fd = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    // False from the moment a write finds no room until the poller reports the socket writable.
    bool canAccept = false;
    // Event bits waiting for deliver(). Being bits, several reasons for the same event before a
    // pass give one callback.
    CFOptionFlags pending = 0;
    // Number of the latest watch; perform() compares it with the number a readiness report
    // carries.
    unsigned generation = 0;

    // Handed over by the resolver and the poller threads.
    struct Shared {
        std::mutex mutex;
        // A copy of the connection's source for threads that hold nothing but this block; cleared
        // on close, so they stop signalling.
        std::shared_ptr<NSRunLoopSource> source;
        short revents = 0;
        unsigned readyGeneration = 0;
        bool resolved = false;
        int resolveError = 0;
        std::vector<sockaddr_storage> addresses;
        std::vector<socklen_t> addressLengths;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    ~CFSocketConnection() {
        release();
        if (source) source->invalidate();
    }

    // Gives up socket and TLS state and can be called repeatedly, as the fields are reset. The
    // poller lets go first, because a closed descriptor's number may at once belong to another
    // socket. The TLS object goes before the socket its BIO writes to.
    void release() {
        if (fd >= 0) pollerUnwatch(this);
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) {
            // Bytes the peer sent that nobody read (a TLS server's session
            // tickets, which a write-only client never reads) would make the
            // close reset the connection, and a reset throws away what was
            // written and not yet read on the other side. Read and dropped,
            // they leave an orderly close that delivers it.
            char unread[4096];
            while (recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0) {}
            close(fd);
        }
        ssl = nullptr;
        context = nullptr;
        fd = -1;
    }

    void signal() {
        if (source) source->signal();
    }

    // Ends the connection with an error. The client hears of it in deliver(), not from here, so a
    // write that fails returns -1 first and the error event comes after it.
    void fail(long domain, int code) {
        release();
        phase = Phase::Done;
        status = kCFStreamStatusError;
        error = CFStreamError{domain, code};
        canAccept = false;
        pending |= kCFStreamEventErrorOccurred;
        signal();
    }

    // Asks the poller for events under a new generation. The handler runs on the poller's thread
    // and therefore touches the shared block alone, held weakly so that it may outlive the
    // connection. Bits add up there until perform() takes them.
    void watch(short events) {
        const unsigned gen = ++generation;
        std::weak_ptr<Shared> weakShared = shared;
        pollerWatch(this, fd, events, [weakShared, gen](short revents) {
            auto s = weakShared.lock();
            if (!s) return;
            std::shared_ptr<NSRunLoopSource> src;
            {
                std::lock_guard lock(s->mutex);
                s->revents |= revents;
                s->readyGeneration = gen;
                src = s->source;
            }
            // Signalled after the mutex is released, since the pass it sets off takes that mutex.
            if (src) src->signal();
        });
    }

    // Takes the shortest way to a list of addresses: those of the service, then a numeric host,
    // and a name lookup last. Failures found here also arrive as an error event, through the
    // signal in fail().
    void open() {
        status = kCFStreamStatusOpening;
        if (service) {
            if (service->isCancelled() || service->addresses().empty()) {
                fail(kCFStreamErrorDomainNetServices, kCFNetServicesErrorNotFound);
                return;
            }
            // Addresses that are not plain numeric text are left out; the open fails only if none
            // remains.
            for (const auto& text : service->addresses()) addNumeric(text, service->port());
            if (addresses.empty()) {
                fail(kCFStreamErrorDomainNetServices, kCFNetServicesErrorNotFound);
                return;
            }
            connectNext();
            return;
        }
        if (addNumeric(host, port)) {
            connectNext();
            return;
        }
        // A host name is resolved on a thread of its own, never on the run loop.
        phase = Phase::Resolving;
        std::weak_ptr<Shared> weakShared = shared;
        std::thread([weakShared, name = host, p = port] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            const int rc = getaddrinfo(name.c_str(), std::to_string(p).c_str(), &hints, &list);
            // The lookup cannot be cancelled. If the connection went away meanwhile, the block is
            // gone too and the result is just freed.
            auto s = weakShared.lock();
            if (!s) {
                if (list) freeaddrinfo(list);
                return;
            }
            std::shared_ptr<NSRunLoopSource> src;
            {
                std::lock_guard lock(s->mutex);
                s->resolved = true;
                s->resolveError = rc;
                for (addrinfo* a = list; rc == 0 && a; a = a->ai_next) {
                    sockaddr_storage storage{};
                    std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
                    s->addresses.push_back(storage);
                    s->addressLengths.push_back(a->ai_addrlen);
                }
                src = s->source;
            }
            if (list) freeaddrinfo(list);
            if (src) src->signal();
        }).detach();
    }

    bool addNumeric(const std::string& text, uint16_t p) {
        sockaddr_storage storage{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(p);
            addresses.push_back(storage);
            addressLengths.push_back(sizeof(sockaddr_in));
            return true;
        }
        // Both views share one storage, and the IPv4 address lies where IPv6 keeps its flow
        // information, so it starts again from zeros.
        storage = {};
        if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(p);
            addresses.push_back(storage);
            addressLengths.push_back(sizeof(sockaddr_in6));
            return true;
        }
        return false;
    }

    // Starts a connection to the next address that allows it. Addresses that fail at once are
    // passed over in the loop; one that fails later brings perform() back here. When the list runs
    // out, the last error seen is the one reported.
    void connectNext() {
        int lastError = ECONNREFUSED;
        while (nextAddress < addresses.size()) {
            const auto& address = addresses[nextAddress];
            const socklen_t length = addressLengths[nextAddress];
            ++nextAddress;
            // Closes the socket of the attempt before, whose descriptor would otherwise be
            // overwritten and leak.
            release();
            fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            const int one = 1;
            // Small writes go out at once instead of waiting for earlier data to be acknowledged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A connection made at once takes the same path as one in progress: the socket is
            // already writable, so the watch fires and perform() goes on from there.
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EINPROGRESS) {
                phase = Phase::Connecting;
                watch(POLLOUT);
                return;
            }
            lastError = errno;
        }
        fail(kCFStreamErrorDomainPOSIX, lastError);
    }

    // Sets up the client side over the connected socket and begins the handshake. A failure from
    // here on ends the stream; the remaining addresses are not tried.
    void startTLS() {
        context = SSL_CTX_new(TLS_client_method());
        if (!context) {
            fail(kCFStreamErrorDomainSSL, static_cast<int>(ERR_GET_REASON(ERR_get_error())));
            return;
        }
        SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (validateChain) {
            SSL_CTX_set_default_verify_paths(context);
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        } else {
            SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        }
        ssl = SSL_new(context);
        BIO* bio = BIO_new(socketMethod());
        if (!ssl || !bio) {
            // Until SSL_set_bio the BIO is ours to free; after it the SSL object owns it and
            // release() frees both with SSL_free.
            if (bio) BIO_free(bio);
            fail(kCFStreamErrorDomainSSL, static_cast<int>(ERR_GET_REASON(ERR_get_error())));
            return;
        }
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
        SSL_set_bio(ssl, bio, bio);
        if (!peerName.empty()) {
            // Sends the name to the server so that it can pick its certificate. The check that the
            // certificate bears this name goes with chain validation.
            SSL_set_tlsext_host_name(ssl, peerName.c_str());
            if (validateChain) SSL_set1_host(ssl, peerName.c_str());
        }
        phase = Phase::Handshaking;
        handshake();
    }

    // Called again after each wake-up until SSL_connect is finished, as OpenSSL remembers how far
    // it got. What it wants next decides which readiness to wait for.
    void handshake() {
        // SSL_get_error also looks at the thread's error queue; an entry left by another
        // connection on this thread would be taken for a failure of this one.
        ERR_clear_error();
        const int rc = SSL_connect(ssl);
        if (rc == 1) {
            opened();
            return;
        }
        const int reason = SSL_get_error(ssl, rc);
        if (reason == SSL_ERROR_WANT_READ) return watch(POLLIN);
        if (reason == SSL_ERROR_WANT_WRITE) return watch(POLLOUT);
        if (reason == SSL_ERROR_SYSCALL && errno != 0) return fail(kCFStreamErrorDomainPOSIX, errno);
        const unsigned long code = ERR_get_error();
        // An empty queue has no reason code to give, so -1 stands for a failure without one.
        fail(kCFStreamErrorDomainSSL, code ? static_cast<int>(ERR_GET_REASON(code)) : -1);
    }

    void opened() {
        phase = Phase::Open;
        status = kCFStreamStatusOpen;
        canAccept = true;
        pending |= kCFStreamEventOpenCompleted | kCFStreamEventCanAcceptBytes;
        // The peer closing its side ends the stream.
        watch(POLLRDHUP);
        signal();
    }

    // Runs on the run loop when the source was signalled.
    void perform() {
        short revents = 0;
        bool resolvedNow = false;
        {
            std::lock_guard lock(shared->mutex);
            // Readiness reported under an earlier watch is ignored: if the connect was watch 1 and
            // the open stream is watch 2, a report numbered 1 no longer says anything about the
            // present state. The bits are cleared in both cases.
            if (shared->readyGeneration == generation) revents = shared->revents;
            shared->revents = 0;
            // The resolved flag stays set, so it is the phase that makes sure the answer is used
            // once.
            if (phase == Phase::Resolving && shared->resolved) {
                resolvedNow = true;
                if (shared->resolveError == 0) {
                    addresses = shared->addresses;
                    addressLengths = shared->addressLengths;
                }
            }
        }
        if (resolvedNow) {
            int rc;
            {
                std::lock_guard lock(shared->mutex);
                rc = shared->resolveError;
            }
            if (rc != 0 || addresses.empty())
                fail(kCFStreamErrorDomainNetDB, rc ? rc : EAI_NONAME);
            else
                connectNext();
        } else if (revents) {
            switch (phase) {
                case Phase::Connecting: {
                    int socketError = 0;
                    socklen_t length = sizeof socketError;
                    // A socket becomes writable when the connect succeeds and also when it fails;
                    // the pending socket error tells which. With three addresses, a refusal by the
                    // first moves on to the second, and a refusal by the third is the one
                    // reported.
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
                    if (socketError != 0) {
                        if (nextAddress < addresses.size())
                            connectNext();
                        else
                            fail(kCFStreamErrorDomainPOSIX, socketError);
                    } else if (tls) {
                        startTLS();
                    } else {
                        opened();
                    }
                    break;
                }
                case Phase::Handshaking:
                    handshake();
                    break;
                case Phase::Open:
                    // Errors are looked at first, so a reset is reported as an error even when the
                    // hang-up bits come with it. The end comes before writability, so a peer that
                    // closed ends the stream although the socket would still take bytes.
                    if (revents & POLLERR) {
                        int socketError = 0;
                        socklen_t length = sizeof socketError;
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &socketError, &length);
                        fail(kCFStreamErrorDomainPOSIX, socketError ? socketError : ECONNRESET);
                    } else if (revents & (POLLRDHUP | POLLHUP)) {
                        release();
                        phase = Phase::Done;
                        status = kCFStreamStatusAtEnd;
                        canAccept = false;
                        pending |= kCFStreamEventEndEncountered;
                    } else if (revents & POLLOUT) {
                        canAccept = true;
                        pending |= kCFStreamEventCanAcceptBytes;
                        // Stops waiting for writability: a socket with room is ready at once,
                        // again and again, and would keep waking the run loop.
                        watch(POLLRDHUP);
                    }
                    break;
                default:
                    break;
            }
        }
        deliver();
    }

    // Hands the pending events to the client one at a time, open before can-accept-bytes before
    // error and end. A callback changes what follows: a write that succeeds puts can-accept-bytes
    // back and the loop reports it again, while a close clears what is pending and ends the loop.
    void deliver() {
        // The callback may close or release the stream: hold it for the calls.
        const auto self = shared_from_this();
        const auto stream = writeStream.lock();
        while (pending && stream) {
            CFOptionFlags event = 0;
            for (CFOptionFlags e : {kCFStreamEventOpenCompleted, kCFStreamEventCanAcceptBytes,
                                    kCFStreamEventErrorOccurred, kCFStreamEventEndEncountered}) {
                if (pending & e) {
                    event = e;
                    break;
                }
            }
            // Cleared before the call, so that a bit set by the callback survives. An event the
            // client did not ask for is used up here and not kept for a later registration.
            pending &= ~event;
            // A can-accept-bytes that no longer holds is not reported.
            if (event == kCFStreamEventCanAcceptBytes && !canAccept) continue;
            if ((clientEvents & event) && callback) {
                // A copy, because the callback may replace or remove itself with
                // CFWriteStreamSetClient while it runs.
                auto call = callback;
                call(stream, event, info);
            }
        }
    }

    // Writes what fits now. Outside the open phase it returns -1 without changing the status, so a
    // stream that ended still shows its end. After a full socket it returns 0 without trying again
    // until the poller reports room.
    CFIndex write(const uint8_t* buffer, CFIndex length) {
        if (phase != Phase::Open) return -1;
        if (length <= 0) return 0;
        if (!canAccept) return 0;
        if (ssl) {
            ERR_clear_error();
            // SSL_write counts in int, so a longer buffer is cut to 1 << 30 bytes and the caller
            // continues from the count returned.
            const int n = SSL_write(ssl, buffer, static_cast<int>(std::min<CFIndex>(length, 1 << 30)));
            if (n > 0) return wrote(n);
            const int reason = SSL_get_error(ssl, n);
            // After a 0 the caller has to offer the same bytes again, though they may have moved:
            // OpenSSL may already hold them encrypted, waiting to be sent.
            if (reason == SSL_ERROR_WANT_WRITE) return blocked(POLLOUT | POLLRDHUP);
            if (reason == SSL_ERROR_WANT_READ) return blocked(POLLIN | POLLRDHUP);
            const unsigned long code = ERR_get_error();
            if (reason == SSL_ERROR_SYSCALL && errno != 0)
                fail(kCFStreamErrorDomainPOSIX, errno);
            else
                fail(kCFStreamErrorDomainSSL, code ? static_cast<int>(ERR_GET_REASON(code)) : -1);
            return -1;
        }
        const ssize_t n = send(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) return wrote(n);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return blocked(POLLOUT | POLLRDHUP);
        fail(kCFStreamErrorDomainPOSIX, n < 0 ? errno : EPIPE);
        return -1;
    }

    // A short write counts as success too. Say 1000 of 5000 bytes were taken: 1000 is returned,
    // and if the next write finds no room it returns 0 and clears canAccept, so the event set here
    // is skipped by deliver().
    CFIndex wrote(CFIndex n) {
        // Room may be left: the next can-accept-bytes comes on the next pass.
        pending |= kCFStreamEventCanAcceptBytes;
        signal();
        return n;
    }

    // The wait includes the peer's hang-up, so a stream stuck on a full socket still learns of the
    // end.
    CFIndex blocked(short events) {
        canAccept = false;
        watch(events);
        return 0;
    }

    void closeConnection() {
        release();
        // An error outlasts the close, so status and error code can still be read; from any other
        // state the stream becomes closed, which also rules out a later open.
        if (phase != Phase::Done || status != kCFStreamStatusError) status = kCFStreamStatusClosed;
        phase = Phase::Done;
        canAccept = false;
        // Keeps events collected before the close from reaching the client, even when the close
        // comes from inside its callback.
        pending = 0;
        std::lock_guard lock(shared->mutex);
        // Done under the mutex that the other threads take to copy the source; later results from
        // them find none to signal.
        shared->source = nullptr;
        if (source) source->invalidate();
        source = nullptr;
    }
};

CFWriteStream::CFWriteStream(std::shared_ptr<CFSocketConnection> connection) : connection_(std::move(connection)) {}
CFWriteStream::~CFWriteStream() = default;
CFReadStream::CFReadStream(std::shared_ptr<CFSocketConnection> connection) : connection_(std::move(connection)) {}
CFReadStream::~CFReadStream() = default;

namespace {

// Both streams own the connection, which points back weakly to the write stream, the one that
// receives the events. With both pointers null the connection is dropped again.
void makePair(const std::shared_ptr<CFSocketConnection>& connection, CFReadStreamRef* readStream,
              CFWriteStreamRef* writeStream) {
    if (readStream) *readStream = std::make_shared<CFReadStream>(connection);
    if (writeStream) {
        *writeStream = std::make_shared<CFWriteStream>(connection);
        connection->writeStream = *writeStream;
    }
}

}  // namespace

void CFStreamCreatePairWithSocketToHost(std::string_view host, uint32_t port, CFReadStreamRef* readStream,
                                        CFWriteStreamRef* writeStream) {
    auto connection = std::make_shared<CFSocketConnection>();
    connection->host = std::string(host);
    connection->port = static_cast<uint16_t>(port);
    makePair(connection, readStream, writeStream);
}

void CFStreamCreatePairWithSocketToNetService(const std::shared_ptr<CFNetService>& service, CFReadStreamRef* readStream,
                                              CFWriteStreamRef* writeStream) {
    // Cleared first, so that without a service the caller gets null streams instead of whatever
    // the variables held.
    if (readStream) *readStream = nullptr;
    if (writeStream) *writeStream = nullptr;
    if (!service) return;
    auto connection = std::make_shared<CFSocketConnection>();
    connection->service = service;
    makePair(connection, readStream, writeStream);
}

bool CFWriteStreamSetClient(const CFWriteStreamRef& stream, CFOptionFlags events, CFWriteStreamClientCallBack callback,
                            const CFStreamClientContext* context) {
    if (!stream) return false;
    auto& c = *stream->connection();
    if (!callback || events == 0) {
        c.callback = nullptr;
        c.clientEvents = 0;
        c.info = nullptr;
        return true;
    }
    c.callback = std::move(callback);
    c.clientEvents = events;
    c.info = context ? context->info : nullptr;
    return true;
}

// Checks the whole dictionary into local values before changing the connection, so a refused one
// leaves earlier settings as they were. An accepted one, even empty, turns TLS on and replaces the
// earlier settings, with missing keys back at their defaults.
bool CFWriteStreamSetProperty(const CFWriteStreamRef& stream, std::string_view property, const id& value) {
    if (!stream || property != kCFStreamPropertySSLSettings.view()) return false;
    auto& c = *stream->connection();
    if (c.status != kCFStreamStatusNotOpen) return false;
    auto settings = as<NSDictionary>(value);
    if (!settings) return false;
    if (auto level = settings->objectForKey(kCFStreamSSLLevel.view())) {
        auto text = as<NSString>(level);
        // The level is checked but not stored, since both lead to the same protocol range.
        if (!text || (text->text() != kCFStreamSocketSecurityLevelNegotiatedSSL.view() &&
                      text->text() != kCFStreamSocketSecurityLevelTLSv1_0SSLv3.view()))
            return false;
    }
    if (auto server = as<NSNumber>(settings->objectForKey(kCFStreamSSLIsServer.view())); server && server->boolValue())
        return false;
    bool validate = true;
    if (auto v = settings->objectForKey(kCFStreamSSLValidatesCertificateChain.view())) {
        auto number = as<NSNumber>(v);
        if (!number) return false;
        validate = number->boolValue();
    }
    std::string peer;
    // NSNull counts as a missing name; any other value that is not a string refuses the settings.
    if (auto name = settings->objectForKey(kCFStreamSSLPeerName.view()); name && !isKind<NSNull>(name)) {
        auto text = as<NSString>(name);
        if (!text) return false;
        peer = text->text();
    }
    c.tls = true;
    c.validateChain = validate;
    c.peerName = peer;
    return true;
}

void CFWriteStreamScheduleWithRunLoop(const CFWriteStreamRef& stream, const std::shared_ptr<NSRunLoop>& runLoop,
                                      const std::string& mode) {
    if (!stream || !runLoop) return;
    auto& c = *stream->connection();
    if (c.runLoop && c.runLoop != runLoop) return;
    if (!c.source) {
        // The connection owns the source, so the source's handler holds the connection weakly;
        // otherwise neither would be freed.
        std::weak_ptr<CFSocketConnection> weak = stream->connection();
        c.source = std::make_shared<NSRunLoopSource>([weak] {
            if (auto connection = weak.lock()) connection->perform();
        });
        // Published under the mutex, and before the open that starts the threads which read it.
        std::lock_guard lock(c.shared->mutex);
        c.shared->source = c.source;
    }
    c.runLoop = runLoop;
    // A mode scheduled twice adds the source once, so a single unschedule removes it.
    if (c.modes.insert(mode).second) runLoop->addSource(c.source, mode);
}

void CFWriteStreamUnscheduleFromRunLoop(const CFWriteStreamRef& stream, const std::shared_ptr<NSRunLoop>& runLoop,
                                        const std::string& mode) {
    if (!stream || !runLoop) return;
    auto& c = *stream->connection();
    if (c.runLoop != runLoop || !c.modes.erase(mode)) return;
    if (c.source) runLoop->removeSource(c.source, mode);
    // With the last mode gone the stream may be scheduled on another run loop; the source is kept
    // for that.
    if (c.modes.empty()) c.runLoop = nullptr;
}

bool CFWriteStreamOpen(const CFWriteStreamRef& stream) {
    if (!stream) return false;
    auto& c = *stream->connection();
    // Needs the source made by scheduling, as results and errors reach the client through it. True
    // means that the open began: a service without addresses also gives true and then an error
    // event.
    if (c.status != kCFStreamStatusNotOpen || !c.source) return false;
    c.open();
    return true;
}

void CFWriteStreamClose(const CFWriteStreamRef& stream) {
    if (stream) stream->connection()->closeConnection();
}

bool CFWriteStreamCanAcceptBytes(const CFWriteStreamRef& stream) {
    // The phase is asked as well as the flag, so the answer is no before the open and after the
    // end.
    return stream && stream->connection()->phase == CFSocketConnection::Phase::Open && stream->connection()->canAccept;
}

CFIndex CFWriteStreamWrite(const CFWriteStreamRef& stream, const uint8_t* buffer, CFIndex length) {
    return stream ? stream->connection()->write(buffer, length) : -1;
}

CFStreamStatus CFWriteStreamGetStatus(const CFWriteStreamRef& stream) {
    // A null stream reads as being in error, while CFWriteStreamGetError gives it the empty error.
    return stream ? stream->connection()->status : kCFStreamStatusError;
}

CFStreamError CFWriteStreamGetError(const CFWriteStreamRef& stream) {
    return stream ? stream->connection()->error : CFStreamError{};
}

CFStreamStatus CFReadStreamGetStatus(const CFReadStreamRef& stream) {
    return stream ? stream->connection()->status : kCFStreamStatusError;
}

void CFReadStreamClose(const CFReadStreamRef& stream) {
    // Closes the shared connection, so the write stream becomes closed too and its client hears no
    // more events.
    if (stream) stream->connection()->closeConnection();
}
