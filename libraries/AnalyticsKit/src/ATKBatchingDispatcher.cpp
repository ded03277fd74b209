/*
 * Stores hits and sends them in batches, one connection at a time. A hit passes the opt-out and
 * sampling checks, is saved on "ATKThread" and then waits for a timer or an explicit dispatch. A
 * pass drops hits that are too old, picks a batch by the current strategy, builds a request and,
 * once a server has answered, deletes the batch and starts the next pass. Timers, the connection
 * and store access belong to "ATKThread", reached through onWorker; flags and limits are atomics,
 * and the URLs and connection factory are guarded by settingsMutex_.
 */
#include "AnalyticsKit/ATKBatchingDispatcher.h"

#include <algorithm>

#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKThread.h"
#include "AnalyticsKit/ATKTrackerModel.h"
#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSScanner.h"
#include "Foundation/NSURL.h"

namespace {

// Gives nullptr for a hit that is no dictionary or has no parameters dictionary, so callers test
// the result before using it.
std::shared_ptr<NSDictionary> parametersOf(const id& hit) {
    auto map = as<NSDictionary>(hit);
    return map ? as<NSDictionary>(map->objectForKey(kParametersField)) : nullptr;
}

// Plain HTTP needs the exact text "0"; a hit with a missing or different value goes over HTTPS.
bool usesPlainHttp(const id& hit) {
    auto parameters = parametersOf(hit);
    auto useSecure = parameters ? as<NSString>(parameters->objectForKey(kATKUseSecure)) : nullptr;
    return useSecure && useSecure->text() == "0";
}

// A count beyond the end is clamped, so callers may pass a limit larger than the array; an empty
// input or a count of 0 gives an empty array.
std::shared_ptr<NSArray> firstHits(const std::shared_ptr<NSArray>& hits, std::size_t count) {
    std::vector<id> out;
    for (std::size_t i = 0; i < std::min(count, hits->count()); ++i) {
        out.push_back(hits->objectAtIndex(i));
    }
    return NSArray::arrayWithObjects(std::move(out));
}

// The whole text of "&sf" as a number, or nothing.
std::optional<double> sampleRate(const id& value) {
    auto text = as<NSString>(value);
    if (!text) {
        return std::nullopt;
    }
    auto scanner = NSScanner::scannerWithString(text->text());
    double rate = 0;
    // Trailing characters make the rate invalid: "50" gives 50, while "50%" gives nothing, and
    // queueDispatch then keeps the hit without sampling.
    if (!scanner->scanDouble(&rate) || !scanner->isAtEnd()) {
        return std::nullopt;
    }
    return rate;
}

// Cuts the batch at the longest pause among the first maxHits hits. With hits at 0, 1, 11 and 12
// seconds the gaps are 1000, 10000 and 1000 ms, so the cut falls before the third hit and two are
// returned. Pairs without timestamps or with a negative gap are skipped; if no pair is usable, all
// n hits are returned.
std::shared_ptr<NSArray> batchByTimeGap(const std::shared_ptr<NSArray>& hits, std::size_t maxHits) {
    const std::size_t n = std::min(maxHits, hits->count());
    if (n <= 1) {
        return firstHits(hits, 1);
    }
    long long largest = -1;
    std::size_t end = n;
    for (std::size_t i = 1; i < n; ++i) {
        auto before = as<NSDate>(as<NSDictionary>(hits->objectAtIndex(i - 1))->objectForKey(kTimestampField));
        auto after = as<NSDate>(as<NSDictionary>(hits->objectAtIndex(i))->objectForKey(kTimestampField));
        if (!before || !after) {
            continue;
        }
        const long long gap = ATKHitUtil::millisecondsElapsedFrom(before, after);
        // The later pair wins a tie.
        if (gap >= 0 && gap >= largest) {
            largest = gap;
            end = i;
        }
    }
    return firstHits(hits, end);
}

// Searches backwards for the last session boundary within the limit, so that a batch ends where a
// session does. A start belongs to the next batch, a stop to this one: with a limit of 4, a start
// at index 2 gives two hits and a stop at index 2 gives three. Index 0 is not examined, as cutting
// before it would leave nothing. Without a boundary the limit alone decides.
std::shared_ptr<NSArray> batchBySessionSplit(const std::shared_ptr<NSArray>& hits, std::size_t maxHits) {
    for (std::size_t i = std::min(maxHits, hits->count()); i-- > 1;) {
        auto parameters = parametersOf(hits->objectAtIndex(i));
        auto control = parameters ? as<NSString>(parameters->objectForKey(kATKSessionControl)) : nullptr;
        if (control && control->text() == kATKHitFormatSessionStart) {
            return firstHits(hits, i);
        }
        if (control && control->text() == kATKHitFormatSessionStop) {
            return firstHits(hits, i + 1);
        }
    }
    return firstHits(hits, maxHits);
}

}  // namespace

ATKBatchingDispatcher::ATKBatchingDispatcher(std::shared_ptr<ATKDataStore> dataStore)
    : dataStore_(std::move(dataStore)),
      requestBuilder_(std::make_shared<ATKRequestBuilder>()),
      connectionFactory_(ATKURLConnection::connectionWithRequest),
      httpsURL_(ATKHitFormatHttpsUrl()),
      httpURL_(ATKHitFormatHttpUrl()) {}

ATKBatchingDispatcher::~ATKBatchingDispatcher() {
    if (reachability_) {
        reachability_->stop();
    }
}

std::shared_ptr<ATKBatchingDispatcher> ATKBatchingDispatcher::dispatcher() {
    auto store = ATKDataStore::dataStore();
    return store ? dispatcherWithDataStore(store) : nullptr;
}

// Set-up is done here and not in the constructor because the reachability checker and the weak
// references need an object already owned by a shared_ptr.
std::shared_ptr<ATKBatchingDispatcher> ATKBatchingDispatcher::dispatcherWithDataStore(
    std::shared_ptr<ATKDataStore> dataStore) {
    if (!dataStore) {
        return nullptr;
    }
    auto dispatcher = std::make_shared<ATKBatchingDispatcher>(std::move(dataStore));
    auto url = NSURL::URLWithString(dispatcher->httpsURL_);
    auto host = url ? url->host() : nullptr;
    dispatcher->reachability_ = ATKReachabilityChecker::checkerWithDelegate(dispatcher, host);
    if (dispatcher->reachability_) {
        dispatcher->reachability_->start();
    }
    // The timer has to join the run loop of "ATKThread", so it is made there. It fires once after
    // a second, unless rescheduleDispatch removes it earlier, and holds the dispatcher weakly so
    // that a waiting timer does not keep it alive.
    dispatcher->onWorker([](ATKBatchingDispatcher& self) {
        auto weak = self.weakSelf();
        self.initialTimer_ = NSTimer::timerWithTimeInterval(1.0, false, [weak](const std::shared_ptr<NSTimer>&) {
            if (auto strong = weak.lock()) {
                strong->timerFired();
            }
        });
        NSRunLoop::currentRunLoop()->addTimer(self.initialTimer_, NSDefaultRunLoopMode);
    });
    return dispatcher;
}

std::shared_ptr<ATKBatchingDispatcher> ATKBatchingDispatcher::strongSelf() {
    return std::static_pointer_cast<ATKBatchingDispatcher>(NSObject::self());
}

std::weak_ptr<ATKBatchingDispatcher> ATKBatchingDispatcher::weakSelf() { return strongSelf(); }

// Runs the block on "ATKThread". The queued task holds the dispatcher weakly and checks tornDown_
// when it runs, not when it is queued, so work still waiting at tearDown or destruction is
// dropped. With wait set, the caller must not hold a lock that a task on that thread needs.
void ATKBatchingDispatcher::onWorker(std::function<void(ATKBatchingDispatcher&)> block, bool wait) {
    std::weak_ptr<ATKBatchingDispatcher> weak = weakSelf();
    ATKPerformOnWorkerThread(
        [weak, block = std::move(block)] {
            auto strong = weak.lock();
            if (strong && !strong->tornDown_.load()) {
                block(*strong);
            }
        },
        wait);
}

// Posts directly instead of through onWorker, with a strong reference, so the clean-up is not
// skipped. The flag is set first, which turns later onWorker tasks and timer calls into no-ops.
// The call returns after timers and connection are gone, so the caller must hold no lock that
// "ATKThread" may want. Off the main thread it also waits for the main thread.
void ATKBatchingDispatcher::tearDown() {
    auto self = strongSelf();
    ATKPerformOnWorkerThread(
        [self] {
            self->tornDown_.store(true);
            if (self->initialTimer_) {
                self->initialTimer_->invalidate();
            }
            if (self->timer_) {
                self->timer_->invalidate();
            }
            self->initialTimer_ = nullptr;
            self->timer_ = nullptr;
            if (self->connection_) {
                self->connection_->cancel();
            }
            self->connection_ = nullptr;
        },
        true);
    // The checker's callbacks arrive on the main thread; it stops there.
    if (reachability_ && NSThread::isMainThread()) {
        reachability_->stop();
    } else if (reachability_) {
        performOnMainThread([checker = reachability_] { checker->stop(); }, true);
    }
}

void ATKBatchingDispatcher::setConnectionFactory(ConnectionFactory factory) {
    // Setters may run on a different thread from requestForHits and dispatchPass, which copy the
    // value under the same mutex.
    std::lock_guard lock(settingsMutex_);
    connectionFactory_ = std::move(factory);
}

void ATKBatchingDispatcher::setHttpsURL(std::shared_ptr<NSString> url) {
    std::lock_guard lock(settingsMutex_);
    httpsURL_ = std::move(url);
}

void ATKBatchingDispatcher::setHttpURL(std::shared_ptr<NSString> url) {
    std::lock_guard lock(settingsMutex_);
    httpURL_ = std::move(url);
}

// The dictionary is built later, on "ATKThread". Opt-out is tested here to avoid needless work and
// again in queueDispatch, which catches a user who opted out in between.
void ATKBatchingDispatcher::queueModel(const std::shared_ptr<ATKTrackerModel>& model) {
    if (optOut() || !model) {
        return;
    }
    onWorker([model](ATKBatchingDispatcher& self) { self.queueDispatch(model->buildDictionary()); });
}

void ATKBatchingDispatcher::queueDispatch(const std::shared_ptr<NSDictionary>& parameters) {
    if (optOut() || !parameters) {
        return;
    }
    // Sampling is decided by the client id, so with an unchanged rate one client has either all or
    // none of its hits kept. A hash of 12345 leaves 2345: at a rate of 50 the bound is 5000 and
    // the hit is kept, at 20 it is 2000 and the hit is dropped.
    if (auto rate = sampleRate(parameters->objectForKey(kATKSampleRate))) {
        const uint32_t hash = ATKHitUtil::gaHash(as<NSString>(parameters->objectForKey(kATKClientId)));
        if (static_cast<double>(hash % 10000) >= *rate * 100) {
            return;
        }
    }
    // The time is taken now, not at sending, since age limits and time gaps are measured from it.
    // The copy detaches the stored hit from the caller's dictionary.
    persist(NSDictionary::dictionaryWithPairs(
        {{NSStr(kTimestampField), NSDate::date()}, {NSStr(kParametersField), parameters->copy()}}));
}

void ATKBatchingDispatcher::persist(const std::shared_ptr<NSDictionary>& hit) {
    onWorker([hit](ATKBatchingDispatcher& self) {
        self.dataStore_->addHit(hit);
        std::shared_ptr<NSError> error;
        if (self.dataStore_->save(&error)) {
            ATK_LOG_VERBOSE("Saved hit: %@", hit);
        } else {
            ATK_LOG_ERROR("Failed to save hit: %@", error);
        }
        self.setHasHits(true);
    });
}

// Ignores the dispatch interval, so an explicit dispatch also works when periodic sending is
// switched off with 0 or a negative value.
void ATKBatchingDispatcher::dispatch() {
    onWorker([](ATKBatchingDispatcher& self) {
        if (self.hostReachable() && self.hasHits()) {
            self.dispatchPass();
        }
    });
}

// A failure is logged and not retried. Clearing the flag afterwards removes the repeating timer
// through rescheduleDispatch.
void ATKBatchingDispatcher::deleteAllHits() {
    onWorker([](ATKBatchingDispatcher& self) {
        std::shared_ptr<NSError> error;
        if (!self.dataStore_->deleteAllHits(&error)) {
            ATK_LOG_ERROR("Failed to delete all hits for opt-out: %@", error);
        }
        error = nullptr;
        if (!self.dataStore_->save(&error)) {
            ATK_LOG_ERROR("Failed to save after updating opt-out property %@: %@", "and deleting pending hits", error);
        }
        self.setHasHits(false);
    });
}

// The exchange detects a real change in one atomic step. Setting the same interval again therefore
// leaves a running timer alone instead of restarting its countdown.
void ATKBatchingDispatcher::setDispatchInterval(double seconds) {
    if (dispatchInterval_.exchange(seconds) != seconds) {
        onWorker([](ATKBatchingDispatcher& self) { self.rescheduleDispatch(); });
    }
}

void ATKBatchingDispatcher::setHostReachable(bool reachable) {
    if (hostReachable_.exchange(reachable) != reachable) {
        onWorker([](ATKBatchingDispatcher& self) { self.rescheduleDispatch(); });
    }
}

void ATKBatchingDispatcher::setHasHits(bool hasHits) {
    if (hasHits_.exchange(hasHits) != hasHits) {
        onWorker([](ATKBatchingDispatcher& self) { self.rescheduleDispatch(); });
    }
}

void ATKBatchingDispatcher::setOptOut(bool optOut) {
    // Stored before the deletion is queued, so that hits arriving from now on are refused and do
    // not land in the store behind it. Opting back in restores nothing.
    optOut_.store(optOut);
    if (optOut) {
        deleteAllHits();
    }
}

void ATKBatchingDispatcher::reachabilityStatusChanged(const std::shared_ptr<ATKReachabilityChecker>&,
                                                      ATKReachabilityStatus status) {
    // Any status but "not reachable" counts as reachable, whatever kind of network it stands for.
    setHostReachable(status != kATKReachabilityNotReachable);
}

// Must run on "ATKThread", whose run loop holds the timers. Both old timers go first, so at most
// one is active afterwards. A repeating timer is made when the interval is positive, the host is
// reachable and hits are waiting; when one of these changes, its setter queues this method again.
void ATKBatchingDispatcher::rescheduleDispatch() {
    if (initialTimer_) {
        initialTimer_->invalidate();
        initialTimer_ = nullptr;
    }
    if (timer_) {
        timer_->invalidate();
        timer_ = nullptr;
    }
    const double interval = dispatchInterval();
    if (interval > 0 && hostReachable() && hasHits()) {
        auto weak = weakSelf();
        timer_ = NSTimer::timerWithTimeInterval(interval, true, [weak](const std::shared_ptr<NSTimer>&) {
            if (auto strong = weak.lock()) {
                strong->timerFired();
            }
        });
        NSRunLoop::currentRunLoop()->addTimer(timer_, NSDefaultRunLoopMode);
    }
}

void ATKBatchingDispatcher::timerFired() {
    // The conditions are tested again because the atomics may have changed since the timer was
    // set, while the task that would replace the timer is still queued.
    if (tornDown_.load()) {
        return;
    }
    if (dispatchInterval() > 0 && hostReachable() && hasHits()) {
        dispatchPass();
    }
}

// An empty array means there is nothing to send; no value means stop for now, because stale hits
// could not be deleted. A failed fetch is logged and also gives an empty array.
std::optional<std::shared_ptr<NSArray>> ATKBatchingDispatcher::nextPendingHits() {
    std::shared_ptr<NSError> error;
    auto hits = dataStore_->fetchHitsWithLimit(maxHitsPerDispatch.load(), &error);
    if (!hits) {
        if (error) {
            ATK_LOG_ERROR("Failed to load pending hits: %@", error);
        }
        return NSArray::array();
    }
    std::vector<id> stale;
    auto limit = NSDate::dateWithTimeIntervalSinceNow(-maxHitAge.load());
    for (const id& hit : *hits) {
        auto timestamp = as<NSDate>(as<NSDictionary>(hit)->objectForKey(kTimestampField));
        // Hits exactly at the age limit are stale too: with a maximum age of 3600 seconds, one
        // stamped an hour ago is removed. Hits without a timestamp do not expire.
        if (timestamp && timestamp->compare(*limit) <= 0) {
            stale.push_back(hit);
        }
    }
    if (!stale.empty()) {
        // Fetched again only when the stale hits are gone: a store that cannot
        // delete would otherwise hand out the same hits in a tight loop.
        if (!deleteHits(NSArray::arrayWithObjects(std::move(stale)))) {
            return std::nullopt;
        }
        // The deleted hits took up places within the fetch limit, so a new fetch can bring in
        // younger ones.
        return nextPendingHits();
    }
    if (hits->count() == 0) {
        ATK_LOG_INFO("No pending hits.");
    }
    return hits;
}

// Chooses the hits for one request, oldest strategy input first being the store's own order. No
// value is passed on from nextPendingHits, and an empty array means that nothing is pending.
std::optional<std::shared_ptr<NSArray>> ATKBatchingDispatcher::hitsForDispatch() {
    auto pendingOrWait = nextPendingHits();
    if (!pendingOrWait) {
        return std::nullopt;
    }
    auto pending = *pendingOrWait;
    if (pending->count() == 0) {
        return pending;
    }
    const unsigned strategy = batchingStrategy.load();
    if (strategy == kATKBatchingNone) {
        return firstHits(pending, 1);
    }
    // One request goes to one URL, so the first hit settles the scheme and hits of the other kind
    // stay stored for a later pass. The first hit matches itself, hence lengths is never empty
    // below.
    const bool plain = usesPlainHttp(pending->objectAtIndex(0));
    std::vector<id> same;
    std::vector<std::size_t> lengths;
    for (const id& hit : *pending) {
        if (usesPlainHttp(hit) == plain) {
            same.push_back(hit);
            lengths.push_back(requestBuilder_->parametersForHit(as<NSDictionary>(hit))->length());
        }
    }
    auto hits = NSArray::arrayWithObjects(std::move(same));
    const std::size_t maxBody = maxBodySize.load();
    std::size_t total = 0;
    std::size_t k = 0;
    // The running total never shrinks, so k is the number of leading hits that fit. With a limit
    // of 100 and lengths of 40, 50 and 30 the totals are 40, 90 and 120, which makes k 2. A limit
    // of 0 means no limit.
    for (std::size_t length : lengths) {
        total += length;
        if (maxBody == 0 || total <= maxBody) {
            ++k;
        }
    }
    std::shared_ptr<NSArray> batch;
    if (maxBody == 0 || total <= maxBody) {
        batch = hits;
    } else {
        switch (strategy) {
            case kATKBatchingBySize:
                batch = firstHits(hits, k);
                break;
            case kATKBatchingByTimeGap:
                batch = batchByTimeGap(hits, k);
                break;
            case kATKBatchingHalves:
                if (total < 2 * maxBody) {
                    std::size_t running = lengths[0];
                    std::size_t count = 0;
                    for (std::size_t i = 1; i < lengths.size(); ++i) {
                        running += lengths[i];
                        if (running * 2 <= total) {
                            count = i;
                        }
                    }
                    batch = firstHits(hits, count);
                } else {
                    batch = firstHits(hits, k);
                }
                break;
            case kATKBatchingHalveCount:
                // Half the hits, but no more than fit: of 10 hits, 5 are taken when k is 7 and 3
                // when k is 3.
                batch = firstHits(hits, std::min(hits->count() / 2, k));
                break;
            case kATKBatchingSessionSplit:
                batch = batchBySessionSplit(hits, k);
                break;
            default:
                ATK_LOG_ERROR("unexpected batch strategy: %lu", static_cast<unsigned long>(strategy));
                batch = firstHits(hits, 1);
                break;
        }
    }
    // A rule that picks no hit (the first hits alone are over the limits)
    // sends the first hit alone, so that stored hits never wait for the next
    // new one.
    if (batch->count() == 0) {
        batch = firstHits(hits, 1);
    }
    return batch;
}

// True means the hits are gone and the deletion is saved. Callers start another pass on that
// condition alone, since otherwise the same hits would be fetched again.
bool ATKBatchingDispatcher::deleteHits(const std::shared_ptr<NSArray>& hits) {
    std::vector<id> ids;
    for (const id& hit : *hits) {
        if (id objectID = as<NSDictionary>(hit)->objectForKey(kObjectIDField)) {
            ids.push_back(objectID);
        }
    }
    std::shared_ptr<NSError> error;
    const bool deleted = dataStore_->deleteHitsWithIds(NSArray::arrayWithObjects(std::move(ids)), &error);
    ATK_LOG_INFO("hit(s) Successfully dispatched");
    const bool saved = dataStore_->save(&error);
    if (!saved) {
        ATK_LOG_ERROR("Unable to save after deleting hit(s): %@", error);
    }
    // Counted afresh because new hits may have been stored while this batch was on its way.
    setHasHits(dataStore_->hitCount(nullptr) > 0);
    return deleted && saved;
}

// Joins the hits' texts with newlines into one payload. Hits with empty or oversized text are left
// out but stay part of the batch, so they are deleted along with it. nullptr tells dispatchPass
// that the batch cannot be sent.
std::shared_ptr<NSURLRequest> ATKBatchingDispatcher::requestForHits(const std::shared_ptr<NSArray>& hits) {
    std::shared_ptr<NSString> target;
    {
        std::lock_guard lock(settingsMutex_);
        target = usesPlainHttp(hits->objectAtIndex(0)) ? httpURL_ : httpsURL_;
    }
    const std::size_t maxHit = maxHitSize.load();
    std::string payload;
    for (const id& hit : *hits) {
        auto text = requestBuilder_->parametersForHit(as<NSDictionary>(hit))->text();
        if (text.empty() || (maxHit != 0 && text.size() > maxHit)) {
            continue;
        }
        if (!payload.empty()) {
            payload.push_back('\n');
        }
        payload += text;
    }
    // A batch whose hits the limits all dropped is not sent: an empty request
    // would be logged as sent.
    const std::size_t maxBody = maxBodySize.load();
    if (payload.empty() || (maxBody != 0 && payload.size() > maxBody)) {
        return nullptr;
    }
    const unsigned compression = compressionStrategy.load();
    // A single uncompressed hit of up to 1999 bytes goes out as GET; from 2000 bytes on it is a
    // POST. The count is that of the batch, so two hits of which one was left out are still
    // posted.
    if (hits->count() == 1 && payload.size() < 2000 && compression == kATKCompressionNone) {
        return requestBuilder_->requestGetUrl(target, NSStr(payload));
    }
    auto request = requestBuilder_->requestPostUrl(target, NSStr(payload), compression);
    if (request && maxBody != 0 && request->HTTPBody()->length() > maxBody) {
        return nullptr;
    }
    return request;
}

// Must run on "ATKThread". It starts at most one connection and returns; didSendHits continues
// with the next batch. The loop repeats just when an unsendable batch was deleted.
void ATKBatchingDispatcher::dispatchPass() {
    for (;;) {
        auto batchOrWait = hitsForDispatch();
        if (!batchOrWait) {
            return;
        }
        auto batch = *batchOrWait;
        if (batch->count() == 0) {
            setHasHits(false);
            return;
        }
        // A request is still under way, and its hits are still stored: sending now could send them
        // twice.
        if (connection_) {
            return;
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(kATKWillDispatchNotification, strongSelf());
        auto request = requestForHits(batch);
        if (!request) {
            ATK_LOG_ERROR("Failed to generate request for hit(s).");
            // The next pass runs at once only when the batch is gone.
            if (deleteHits(batch)) {
                continue;
            }
            return;
        }
        ATK_LOG_VERBOSE("Sending hit(s) %@: %@", request->HTTPMethod(), request->URL());
        // Copied under the lock and called without it, so a factory may itself use the setters.
        ConnectionFactory factory;
        {
            std::lock_guard lock(settingsMutex_);
            factory = connectionFactory_;
        }
        auto weak = weakSelf();
        // The completion owns the batch but holds the dispatcher weakly, so an answer that comes
        // after its destruction is ignored.
        connection_ = factory(request, NSOperationQueue::mainQueue(),
                              [weak, batch](const std::shared_ptr<NSURLResponse>& response,
                                            const std::shared_ptr<NSData>&, const std::shared_ptr<NSError>& error) {
                                  if (auto strong = weak.lock()) {
                                      strong->didSendHits(batch, response, error);
                                  }
                              });
        return;
    }
}

// An HTTP response of any status settles the batch: after a 500 the hits are deleted just as after
// a 200. Without an HTTP response, for instance when the connection fails, they stay stored and
// wait for the next timer or dispatch.
void ATKBatchingDispatcher::didSendHits(const std::shared_ptr<NSArray>& hits,
                                        const std::shared_ptr<NSURLResponse>& response,
                                        const std::shared_ptr<NSError>& error) {
    auto http = as<NSHTTPURLResponse>(response);
    // The connection is cleared on "ATKThread", where it is read.
    onWorker([hits, answered = http != nullptr](ATKBatchingDispatcher& self) {
        // Cleared before the early return and before the next pass, which would otherwise take the
        // finished connection for one still running.
        self.connection_ = nullptr;
        if (!answered) {
            return;
        }
        const bool deleted = self.deleteHits(hits);
        ATK_LOG_INFO("%lu hit(s) sent", static_cast<unsigned long>(hits->count()));
        if (deleted && self.hostReachable() && self.hasHits()) {
            self.dispatchPass();
        }
    });
    if (error) {
        ATK_LOG_INFO("Dispatch error: %@", error);
    } else {
        ATK_LOG_INFO("Hit(s) dispatched: HTTP status %ld", http ? http->statusCode() : -1L);
    }
}
