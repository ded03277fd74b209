/*
 * Checks which notices key-value observing sends, in what order and with which values. The small
 * model classes answer valueForKey from their own fields and announce changes either through
 * setAndNotify or with a willChange and didChange pair around the assignment. Some also name the
 * key paths that a derived value depends on, so that a change in one object reaches observers of
 * another. A Recorder turns the notices into lines of text, which the tests compare after driving
 * a setter. Later tests cover registration itself: contexts, bad arguments, and observers, tokens
 * or observed objects that go away early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSKeyValueObserving.h"
#include "TestSupport/KeyValueRecorder.h"
#include "TestSupport/Raises.h"

namespace {

// A value as the block observers below write it.
std::string describeValue(const id& value) {
    // Keeps two cases apart: a nil property value arrives in the change as NSNull and gives
    // "null", while an entry the change does not hold gives "(absent)".
    if (!value) return "(absent)";
    if (isKind<NSNull>(value)) return "null";
    return value->descriptionText();
}

// Records each notice as text for easy comparison: "prior isReady old=1", "isReady old=1 new=0", ...
class Recorder : public KeyValueRecorder {
public:
    // The name is part of what the tests check: the reason of the range exception must contain
    // "<Recorder 0x".
    std::string className() const override { return "Recorder"; }
};

// An operation-like object whose state changes are announced for the key of
// the new state and the key of the old one, nested.
class StateMachine : public NSObject {
public:
    enum State { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

    // A number outside the four states falls back to "state", a key that valueForKey also answers,
    // so setState(7) from Ready would still announce two readable keys, "state" and "isReady".
    static std::string keyFor(int state) {
        switch (state) {
            case Paused:
                return "isPaused";
            case Ready:
                return "isReady";
            case Executing:
                return "isExecuting";
            case Finished:
                return "isFinished";
            default:
                return "state";
        }
    }

    // Both keys are worked out before state_ changes, because the old one is derived from it. The
    // assignment has to lie between the will and did calls: the will calls lead to reading the old
    // values and the did calls to reading the new ones. From Ready to Executing the order is will
    // isExecuting, will isReady, assign, did isReady, did isExecuting.
    void setState(int state) {
        std::string newKey = keyFor(state), oldKey = keyFor(state_);
        willChangeValueForKey(newKey);
        willChangeValueForKey(oldKey);
        state_ = state;
        didChangeValueForKey(oldKey);
        didChangeValueForKey(newKey);
    }

    // No flag is stored; each is computed from state_ at the moment of reading. That is why one
    // assignment changes two keys at once, and why the key names here must match those from
    // keyFor.
    id valueForKey(const std::string& key) override {
        if (key == "isReady") return NSBool(state_ == Ready);
        if (key == "isExecuting") return NSBool(state_ == Executing);
        if (key == "isFinished") return NSBool(state_ == Finished);
        if (key == "isPaused") return NSBool(state_ == Paused);
        if (key == "state") return NSNum(state_);
        return NSObject::valueForKey(key);
    }

private:
    int state_ = Ready;
};

// A model with plain observable properties, a scalar accessor that depends on
// its attribute, and a property that opts out of automatic notices.
class Booking : public NSObject {
public:
    void setIsActive(id value) { setAndNotify("isActive", isActive_, std::move(value)); }
    void setCode(id value) { setAndNotify("code", code_, std::move(value)); }
    void setQuiet(int value) { setAndNotify("quiet", quiet_, value); }
    // Opting out concerns automatic notices, so this explicit pair still reaches observers.
    // setQuiet(5) goes unreported, while setQuietAnnounced(6) gives "quiet new=6".
    void setQuietAnnounced(int value) {
        willChangeValueForKey("quiet");
        quiet_ = value;
        didChangeValueForKey("quiet");
    }

    id valueForKey(const std::string& key) override {
        if (key == "isActive") return isActive_;
        // A missing isActive reads as false, so observers of this key see 0 or 1 and not null,
        // even after setIsActive(nullptr).
        if (key == "isActiveValue") return NSBool(isActive_ && as<NSNumber>(isActive_)->boolValue());
        if (key == "code") return code_;
        if (key == "quiet") return NSNum(quiet_);
        return NSObject::valueForKey(key);
    }
    // Refuses "quiet" and leaves the decision on other keys to the base class.
    bool automaticallyNotifiesObserversForKey(const std::string& key) const override {
        return key != "quiet" && NSObject::automaticallyNotifiesObserversForKey(key);
    }
    // Extends the base class's list instead of replacing it. The added name must be the one
    // setIsActive announces, or observers of isActiveValue would hear nothing when the attribute
    // changes.
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override {
        auto keys = NSObject::keyPathsForValuesAffectingValueForKey(key);
        if (key == "isActiveValue") keys.push_back("isActive");
        return keys;
    }

private:
    id isActive_;
    id code_;
    int quiet_ = 0;
};

// A derived flag over two other objects, as a dispatcher that sends only while
// its store has hits and its network is reachable.
class Store : public NSObject {
public:
    void setHasHits(bool value) { setAndNotify("hasHits", hasHits_, value); }
    id valueForKey(const std::string& key) override {
        if (key == "hasHits") return NSBool(hasHits_);
        return NSObject::valueForKey(key);
    }

private:
    bool hasHits_ = false;
};

class Network : public NSObject {
public:
    void setIsReachable(bool value) { setAndNotify("isReachable", isReachable_, value); }
    id valueForKey(const std::string& key) override {
        if (key == "isReachable") return NSBool(isReachable_);
        return NSObject::valueForKey(key);
    }

private:
    bool isReachable_ = true;
};

// Derives its flags in two steps: canScheduleDispatch depends on canDispatch, which depends on a
// key in the store and one in the network. A change in either object must therefore climb two
// levels to reach an observer of canScheduleDispatch. A new dispatcher has a reachable network and
// an interval of 120, so the missing hits alone keep both flags false.
class Dispatcher : public NSObject {
public:
    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<Network> network = std::make_shared<Network>();

    void setDispatchInterval(double value) { setAndNotify("dispatchInterval", interval_, value); }
    // Replacing the store has to be announced, because paths such as "store.hasHits" run through
    // it. Assigning the public field directly would swap the object without a notice.
    void setStore(std::shared_ptr<Store> value) { setAndNotify("store", store, std::move(value)); }

    bool canDispatch() const {
        // The store may be null after setStore(nullptr); hits is then null too and the result is
        // false. The network is used without such a check, so it must be set.
        auto hits = store ? as<NSNumber>(store->valueForKey("hasHits")) : nullptr;
        return network->valueForKey("isReachable") && as<NSNumber>(network->valueForKey("isReachable"))->boolValue() &&
               hits && hits->boolValue();
    }
    // The interval has to be positive: 0 turns scheduling off even when canDispatch is true.
    bool canScheduleDispatch() const { return interval_ > 0 && canDispatch(); }

    id valueForKey(const std::string& key) override {
        if (key == "store") return store;
        if (key == "network") return network;
        if (key == "dispatchInterval") return NSNum(interval_);
        if (key == "canDispatch") return NSBool(canDispatch());
        if (key == "canScheduleDispatch") return NSBool(canScheduleDispatch());
        return NSObject::valueForKey(key);
    }
    // Must list what the two getters read, since the dependencies are not found from their code.
    // Keys not named here, such as "store", depend on nothing else.
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override {
        if (key == "canScheduleDispatch") return {"canDispatch", "dispatchInterval"};
        if (key == "canDispatch") return {"store.hasHits", "network.isReachable"};
        return {};
    }

private:
    double interval_ = 120;
};

std::shared_ptr<Recorder> recorder() { return std::make_shared<Recorder>(); }

// The contexts of the notices, in order.
std::vector<void*> contexts(const KeyValueRecorder& recorder) {
    // Keeps the bare pointers, so tests compare which context was passed and not what it points
    // to.
    std::vector<void*> out;
    for (const auto& notice : recorder.notices()) out.push_back(notice.context);
    return out;
}

// Leaves out the initial option, so registering with kAll sends nothing and the recorded lines
// begin with the first change.
constexpr unsigned kAll = NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld | NSKeyValueObservingOptionPrior;

}  // namespace

TEST(KeyValueObserving, StateChangesAreAnnouncedNewKeyFirstAndCompletedOldKeyFirst) {
    auto op = std::make_shared<StateMachine>();
    auto observer = recorder();
    // Four keys are watched but each state change touches two of them. The others must stay
    // silent, so isFinished and isPaused are missing from the first expected list.
    for (const char* key : {"isReady", "isExecuting", "isFinished", "isPaused"})
        op->addObserver(observer, key, kAll, nullptr);

    op->setState(StateMachine::Executing);
    // The prior lines follow the order of the will calls and the later ones the order of the did
    // calls, which is reversed. "isExecuting old=0" repeats the value read before the assignment,
    // although the notice is sent after it.
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{
                                     "prior isExecuting old=0",
                                     "prior isReady old=1",
                                     "isReady old=1 new=0",
                                     "isExecuting old=0 new=1",
                                 }));
    observer->clear();
    op->setState(StateMachine::Finished);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{
                                     "prior isFinished old=0",
                                     "prior isExecuting old=1",
                                     "isExecuting old=1 new=0",
                                     "isFinished old=0 new=1",
                                 }));
    EXPECT_EQ(observer->notices().front().object.get(), op.get());
}

TEST(KeyValueObserving, OptionsDecideWhatTheChangeHolds) {
    struct Case {
        const char* name;
        // Combined bit by bit. Old and New add values to a notice, while Initial and Prior add
        // further notices, one at registration and one before the change.
        unsigned options;
        // An initial notice has no earlier value to offer: with Initial, New and Old together it
        // reads "code new=A" and no old entry appears.
        std::vector<std::string> atRegistration;
        std::vector<std::string> afterSet;
    } cases[] = {
        {"none", 0, {}, {"code"}},
        {"new", NSKeyValueObservingOptionNew, {}, {"code new=B"}},
        {"old", NSKeyValueObservingOptionOld, {}, {"code old=A"}},
        {"old+new", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, {}, {"code old=A new=B"}},
        {"initial", NSKeyValueObservingOptionInitial, {"code"}, {"code"}},
        {"initial+new+old",
         NSKeyValueObservingOptionInitial | NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
         {"code new=A"},
         {"code old=A new=B"}},
        {"prior", NSKeyValueObservingOptionPrior, {}, {"prior code", "code"}},
        {"prior+old+new", kAll, {}, {"prior code old=A", "code old=A new=B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto booking = std::make_shared<Booking>();
        // Set before the observer registers, so that the initial notice has a value to report and
        // the old value after the next set is A and not null.
        booking->setCode(NSStr("A"));
        auto observer = recorder();
        booking->addObserver(observer, "code", c.options, nullptr);
        EXPECT_EQ(observer->lines(), c.atRegistration);
        // Drops the registration notices, which would otherwise show up in the comparison for the
        // set below.
        observer->clear();
        booking->setCode(NSStr("B"));
        EXPECT_EQ(observer->lines(), c.afterSet);
    }
}

TEST(KeyValueObserving, NilValuesAreReportedAsNull) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    booking->addObserver(observer, "code", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, nullptr);
    booking->setCode(NSStr("X"));
    // The value goes from X to nil. The entry for the new value is still present and holds NSNull,
    // so "new=null" differs from a change without a new entry.
    booking->setCode(nullptr);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{"code old=null new=X", "code old=X new=null"}));
}

TEST(KeyValueObserving, EveryAssignmentIsAnnouncedEvenOfAnEqualValue) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    booking->addObserver(observer, "code", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew, nullptr);
    // Three assignments of separately created equal strings must give three notices, the last two
    // with the same old and new value. Nothing may be filtered by comparing values.
    booking->setCode(NSStr("A"));
    booking->setCode(NSStr("A"));
    booking->setCode(NSStr("A"));
    EXPECT_EQ(observer->lines(),
              (std::vector<std::string>{"code old=null new=A", "code old=A new=A", "code old=A new=A"}));
}

TEST(KeyValueObserving, AKeyCanOptOutOfAutomaticNotices) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    booking->addObserver(observer, "quiet", NSKeyValueObservingOptionNew, nullptr);
    booking->setQuiet(5);
    EXPECT_TRUE(observer->lines().empty());
    booking->setQuietAnnounced(6);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{"quiet new=6"}));
}

TEST(KeyValueObserving, ObserversOfADependentKeyAreToldWhenWhatItReadsChanges) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    booking->addObserver(observer, "isActiveValue", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew,
                         nullptr);
    booking->setIsActive(NSBool(true));
    // Not among the keys isActiveValue depends on, so it must add no line between the two expected
    // ones.
    booking->setCode(NSStr("unrelated"));
    booking->setIsActive(nullptr);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{"isActiveValue old=0 new=1", "isActiveValue old=1 new=0"}));
}

TEST(KeyValueObserving, DependenciesFollowKeyPathsThroughOtherObjects) {
    auto dispatcher = std::make_shared<Dispatcher>();
    auto observer = recorder();
    // With only the old value asked for, the lines show the flag as it stood before each change.
    // The four steps below give 0, 1, 1, 0: the last is 0 because the unreachable network had
    // already turned the flag off before the interval became 0.
    dispatcher->addObserver(observer, "canScheduleDispatch", NSKeyValueObservingOptionOld, nullptr);

    // Keeps the first store alive after it is replaced. Without this reference it would be
    // destroyed, and its later change could not show that nobody listens to it any more.
    auto firstStore = dispatcher->store;
    firstStore->setHasHits(true);  // false -> true through store.hasHits
    firstStore->setHasHits(true);  // equal assignment: still a notice
    dispatcher->network->setIsReachable(false);
    dispatcher->setDispatchInterval(0);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{"canScheduleDispatch old=0", "canScheduleDispatch old=1",
                                                           "canScheduleDispatch old=1", "canScheduleDispatch old=0"}));

    // Replacing the store moves the observation to the new one.
    observer->clear();
    dispatcher->setStore(std::make_shared<Store>());
    // The replacement itself is one change and gives one notice, even though it affects a key two
    // levels down.
    EXPECT_EQ(observer->lines().size(), 1u);
    firstStore->setHasHits(false);
    EXPECT_EQ(observer->lines().size(), 1u) << "the replaced store still reports";
    dispatcher->store->setHasHits(true);
    EXPECT_EQ(observer->lines().size(), 2u);

    // Once the last observer is gone the other objects are no longer watched.
    dispatcher->removeObserver(observer.get(), "canScheduleDispatch");
    dispatcher->store->setHasHits(false);
    EXPECT_EQ(observer->lines().size(), 2u);
}

TEST(KeyValueObserving, ADottedKeyPathReportsThePathAndItsValue) {
    auto dispatcher = std::make_shared<Dispatcher>();
    auto observer = recorder();
    dispatcher->addObserver(observer, "store.hasHits", NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew,
                            nullptr);
    dispatcher->store->setHasHits(true);
    auto replacement = std::make_shared<Store>();
    // The path now ends at another object, whose hasHits is false. The observer sees old=1 new=0
    // although neither store changed its own value.
    dispatcher->setStore(replacement);
    // With the store gone the path leads nowhere, so its value is reported as null and not as 0.
    dispatcher->setStore(nullptr);
    EXPECT_EQ(observer->lines(), (std::vector<std::string>{"store.hasHits old=0 new=1", "store.hasHits old=1 new=0",
                                                           "store.hasHits old=0 new=null"}));
    // The notice names the dispatcher, where the path starts, and not the store in which the value
    // changed.
    EXPECT_EQ(observer->notices().front().object.get(), dispatcher.get());
}

TEST(KeyValueObserving, RemovalMatchesObserverKeyPathAndContext) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    // Only the addresses matter: they serve as two distinct contexts, which let one observer
    // register twice for the same key.
    int first = 0, second = 0;
    booking->addObserver(observer, "code", 0, &first);
    booking->addObserver(observer, "code", 0, &second);
    booking->setCode(NSStr("A"));
    EXPECT_EQ(contexts(*observer), (std::vector<void*>{&first, &second}));

    // Ends the registration made with this context and leaves the other, although observer and key
    // are the same.
    booking->removeObserver(observer.get(), "code", &first);
    observer->clear();
    booking->setCode(NSStr("B"));
    EXPECT_EQ(contexts(*observer), (std::vector<void*>{&second}));

    // Without a context argument the remaining registration is found too, although it was made
    // with the address of second.
    booking->removeObserver(observer.get(), "code");
    observer->clear();
    booking->setCode(NSStr("C"));
    EXPECT_TRUE(contexts(*observer).empty());
}

TEST(KeyValueObserving, RemovingAnUnregisteredObserverRaisesRangeException) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    int context = 0;
    booking->addObserver(observer, "code", 0, nullptr);
    // The first removal names a key that was not observed. The second has the right key, but its
    // context differs from the null given at registration.
    for (auto remove : std::vector<std::function<void()>>{
             [&] { booking->removeObserver(observer.get(), "isActive"); },
             [&] { booking->removeObserver(observer.get(), "code", &context); },
         }) {
        EXPECT_RAISES_REASON(NSRangeException,
                             ::testing::AllOf(::testing::HasSubstr("Cannot remove an observer <Recorder 0x"),
                                              ::testing::HasSubstr("because it is not registered as an observer.")),
                             remove());
    }
    // The failed attempts above must have left the real registration in place, so this removal
    // works once and the same call then raises.
    booking->removeObserver(observer.get(), "code");
    EXPECT_THROW(booking->removeObserver(observer.get(), "code"), NSExceptionError);
}

TEST(KeyValueObserving, BadRegistrationsRaiseInvalidArgument) {
    auto booking = std::make_shared<Booking>();
    // Covers a missing observer, an empty key path, a path that ends in a dot, and a block
    // observation without an object.
    for (auto add : std::vector<std::function<void()>>{
             [&] { booking->addObserver(nullptr, "code", 0, nullptr); },
             [&] { booking->addObserver(recorder(), "", 0, nullptr); },
             [&] { booking->addObserver(recorder(), "store.", 0, nullptr); },
             [&] { NSKeyValueObservation::observe(nullptr, "code", 0, [](const id&, const auto&) {}); },
         }) {
        EXPECT_RAISES(NSInvalidArgumentException, add());
    }
}

TEST(KeyValueObserving, ObserversAreNotKeptAlive) {
    auto booking = std::make_shared<Booking>();
    auto observer = recorder();
    // Watches the recorder without owning it. If registration held a strong reference, resetting
    // the local pointer would not expire this one.
    std::weak_ptr<Recorder> watch = observer;
    booking->addObserver(observer, "code", 0, nullptr);
    observer.reset();
    EXPECT_TRUE(watch.expired());
    booking->setCode(NSStr("A"));  // must not reach the destroyed observer

    // An observer that unregisters itself when it goes away.
    struct SelfRemoving : Recorder {
        std::weak_ptr<Booking> booking;
        ~SelfRemoving() override {
            // In the destructor the weak pointers to this object have already expired, so removal
            // has to match the plain address. The booking is held weakly and may be gone first, in
            // which case nothing is left to unregister.
            if (auto b = booking.lock()) b->removeObserver(this, "code");
        }
    };
    auto tidy = std::make_shared<SelfRemoving>();
    tidy->booking = booking;
    booking->addObserver(tidy, "code", 0, nullptr);
    tidy.reset();
    booking->setCode(NSStr("B"));
}

TEST(KeyValueObserving, AnObserverMayRemoveItselfOrAddOthersWhileBeingTold) {
    auto booking = std::make_shared<Booking>();
    auto first = recorder();
    auto late = recorder();
    // Runs once: it is called for the prior notice and removes its own registration there. A
    // second call would raise, because the observer would no longer be registered.
    first->onNotice = [&](const KeyValueRecorder::Notice&) {
        booking->removeObserver(first.get(), "code");
        booking->addObserver(late, "code", 0, nullptr);
    };
    booking->addObserver(first, "code", NSKeyValueObservingOptionPrior, nullptr);
    booking->setCode(NSStr("A"));
    // Removed at its prior notice, so the notice after the change is not sent.
    EXPECT_EQ(first->lines(), (std::vector<std::string>{"prior code"}));
    EXPECT_TRUE(late->lines().empty()) << "registered during the change";
    booking->setCode(NSStr("B"));
    EXPECT_EQ(late->lines(), (std::vector<std::string>{"code"}));
}

TEST(KeyValueObserving, BlockObservationsLastAsLongAsTheirToken) {
    auto booking = std::make_shared<Booking>();
    std::vector<std::string> seen;
    // The initial option calls the block during this statement, while code is still nil, hence the
    // first entry "null".
    auto token =
        NSKeyValueObservation::observe(booking, "code", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial,
                                       [&](const id& object, const std::shared_ptr<NSDictionary>& change) {
                                           EXPECT_EQ(object.get(), booking.get());
                                           seen.push_back(describeValue(change->objectForKey(NSKeyValueChangeNewKey)));
                                       });
    booking->setCode(NSStr("A"));
    // Ends the observation while the token itself still exists, so B is not recorded.
    token->invalidate();
    booking->setCode(NSStr("B"));
    EXPECT_EQ(seen, (std::vector<std::string>{"null", "A"}));

    token =
        NSKeyValueObservation::observe(booking, "code", 0, [&](const id&, const auto&) { seen.push_back("again"); });
    booking->setCode(NSStr("C"));
    // Destroying the token has the same effect as invalidate. Only C was set while the second
    // observation lasted, so seen grows from two entries to three.
    token.reset();
    booking->setCode(NSStr("D"));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), "again");
}

TEST(KeyValueObserving, ObservedObjectsMayGoAwayWhileObserved) {
    auto observer = recorder();
    // Declared outside the block so that the token outlives the object it observes.
    auto token = std::shared_ptr<NSKeyValueObservation>();
    {
        auto dispatcher = std::make_shared<Dispatcher>();
        dispatcher->addObserver(observer, "canScheduleDispatch", 0, nullptr);
        token = NSKeyValueObservation::observe(dispatcher, "store.hasHits", 0, [](const id&, const auto&) {});
        // Holds the store beyond the dispatcher's life, so that a change can still be made in an
        // object the dispatcher was watching.
        auto store = dispatcher->store;
        dispatcher.reset();
        store->setHasHits(true);  // the forwarding to the dead dispatcher is gone
    }
    // Invalidating has to work even though the observed dispatcher no longer exists.
    token->invalidate();
    EXPECT_TRUE(observer->lines().empty());
}
