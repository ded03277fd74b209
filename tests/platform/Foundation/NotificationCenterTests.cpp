/*
 * Tests NSNotificationCenter: which observers a post reaches, how registrations are removed, and
 * how long they last. Observers come in two kinds: a target object with a handler, whose
 * registration ends with the object, and a block, whose registration is held by the center until
 * its token is removed. Handlers run synchronously inside the post, so each test posts and then
 * looks at once at what was recorded. Apart from the default center check, each test builds its
 * own center, so registrations do not cross between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSNotificationCenter.h"
#include "TestSupport/Raises.h"

namespace {
// Recording observer: its handlers append "tag:name" to heard, so one vector shows which
// registrations fired, for which notification and in what order.
class Listener : public NSObject {
public:
    std::vector<std::string> heard;
    // The closure holds a raw this, so it does not keep the listener alive and must not run after
    // the listener is gone. The tag is copied into it.
    NSNotificationCenter::Handler handler(const std::string& tag) {
        return [this, tag](const std::shared_ptr<NSNotification>& n) { heard.push_back(tag + ":" + n->name()); };
    }
};
}  // namespace

TEST(NotificationCenter, NameAndObjectFiltersSelectObservers) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<NSObject>(), other = std::make_shared<NSObject>();
    auto listener = std::make_shared<Listener>();
    // An empty name matches any name, and a null object matches any sender. The four registrations
    // cover each combination of the two filters.
    center->addObserver(listener, listener->handler("any"), "", nullptr);
    center->addObserver(listener, listener->handler("start"), "start", nullptr);
    center->addObserver(listener, listener->handler("start-from-sender"), "start", sender);
    center->addObserver(listener, listener->handler("from-sender"), "", sender);

    // The expected lists follow registration order. A post without a sender reaches only the
    // observers that did not ask for one, so "finish" with null gives just "any:finish".
    struct Case {
        std::string name;
        id object;
        std::vector<std::string> heard;
    } cases[] = {
        {"start", sender, {"any:start", "start:start", "start-from-sender:start", "from-sender:start"}},
        {"start", other, {"any:start", "start:start"}},
        {"start", nullptr, {"any:start", "start:start"}},
        {"finish", sender, {"any:finish", "from-sender:finish"}},
        {"finish", nullptr, {"any:finish"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->heard.clear();
        center->postNotificationName(c.name, c.object);
        EXPECT_EQ(listener->heard, c.heard);
    }
}

TEST(NotificationCenter, TheNotificationCarriesNameObjectAndUserInfo) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<NSObject>();
    std::shared_ptr<NSNotification> received;
    auto token = center->addObserverForName("reachability", nullptr, nullptr,
                                            [&](const std::shared_ptr<NSNotification>& n) { received = n; });
    center->postNotificationName("reachability", sender,
                                 NSDictionary::dictionaryWithPairs({{NSStr("status"), NSNum(2)}}));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->name(), "reachability");
    // The sender is compared by address: the notification must carry the very object that was
    // posted.
    EXPECT_EQ(received->object().get(), sender.get());
    EXPECT_EQ(as<NSNumber>(received->userInfo()->objectForKey("status"))->intValue(), 2);
    center->removeObserver(token);
}

TEST(NotificationCenter, RemovalByObserverNameAndObject) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<NSObject>(), other = std::make_shared<NSObject>();
    auto listener = std::make_shared<Listener>();
    // Registers the same three entries again for the second half of the test, after the first half
    // has removed them all.
    auto add = [&] {
        center->addObserver(listener, listener->handler("a"), "a", nullptr);
        center->addObserver(listener, listener->handler("b"), "b", sender);
        center->addObserver(listener, listener->handler("b-other"), "b", other);
    };
    // Posts once for each registration and returns a copy of the record, so clearing heard on the
    // next run does not affect a result already taken.
    auto postAll = [&] {
        listener->heard.clear();
        center->postNotificationName("a", nullptr);
        center->postNotificationName("b", sender);
        center->postNotificationName("b", other);
        return listener->heard;
    };
    add();
    center->removeObserver(listener, "b", sender);
    EXPECT_EQ(postAll(), (std::vector<std::string>{"a:a", "b-other:b"}));
    // A null object widens the removal to any sender, so "b-other" goes although it was registered
    // for a specific object.
    center->removeObserver(listener, "b", nullptr);
    EXPECT_EQ(postAll(), (std::vector<std::string>{"a:a"}));
    center->removeObserver(listener.get());
    EXPECT_TRUE(postAll().empty());

    add();
    // The object is matched against the one given at registration. "a" was registered without an
    // object and therefore stays, even though it would also hear posts from other.
    center->removeObserver(listener, "", other);
    EXPECT_EQ(postAll(), (std::vector<std::string>{"a:a", "b:b"}));
    center->removeObserver(listener);
    EXPECT_TRUE(postAll().empty());
    center->removeObserver(listener);  // removing again is harmless
}

TEST(NotificationCenter, DestroyedObserversAreNeverCalled) {
    auto center = std::make_shared<NSNotificationCenter>();
    int calls = 0;
    {
        auto listener = std::make_shared<Listener>();
        center->addObserver(
            listener, [&calls](const auto&) { ++calls; }, "tick", nullptr);
        // The listener is still alive here, so this post accounts for the single expected call.
        // The center must not own the listener, or the post after the block would raise the count
        // to 2.
        center->postNotificationName("tick", nullptr);
    }
    center->postNotificationName("tick", nullptr);
    EXPECT_EQ(calls, 1);

    // An observer that removes itself as it goes away, the usual pattern.
    struct Tidy : NSObject {
        std::shared_ptr<NSNotificationCenter> center;
        // In a destructor no shared pointer to the object can be obtained any more, which is why
        // removal also has to accept a raw pointer. The strong reference to the center guarantees
        // that it still exists at this point.
        ~Tidy() override { center->removeObserver(this); }
    };
    {
        auto tidy = std::make_shared<Tidy>();
        tidy->center = center;
        center->addObserver(
            tidy, [&calls](const auto&) { ++calls; }, "tick", nullptr);
    }
    center->postNotificationName("tick", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, BlockObserversLastUntilRemovedAndRunOnThePostingThread) {
    auto center = std::make_shared<NSNotificationCenter>();
    int calls = 0;
    std::thread::id ranOn;
    id token = center->addObserverForName("", nullptr, nullptr, [&](const auto&) {
        ++calls;
        ranOn = std::this_thread::get_id();
    });
    // A weak pointer shows whether the center alone keeps the token alive once the caller has
    // dropped its own reference.
    std::weak_ptr<NSObject> watch = token;
    token.reset();
    EXPECT_FALSE(watch.expired()) << "the centre keeps the registration";
    center->postNotificationName("any", nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The pointer from lock() lasts only until the end of this statement. The token can then
    // expire only if the center has released its reference as well.
    center->removeObserver(watch.lock());
    EXPECT_TRUE(watch.expired());
    center->postNotificationName("any", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalledAnyMore) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto first = std::make_shared<Listener>(), second = std::make_shared<Listener>();
    // This handler changes the registrations while a post is being delivered. It was registered
    // first, so it runs before second is reached.
    center->addObserver(
        first,
        [&](const auto&) {
            first->heard.push_back("first");
            center->removeObserver(second);
            // An observer added during a post does not take part in that post, so "late" is
            // missing from the expected record.
            center->addObserver(first, first->handler("late"), "x", nullptr);
        },
        "x", nullptr);
    center->addObserver(second, second->handler("second"), "x", nullptr);
    center->postNotificationName("x", nullptr);
    EXPECT_EQ(first->heard, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(second->heard.empty());
}

TEST(NotificationCenter, BadArgumentsRaise) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto listener = std::make_shared<Listener>();
    // Each bad call is wrapped in a function so that it runs inside the raise check. The empty
    // name is a wildcard when observing but invalid when posting.
    for (auto call : std::vector<std::function<void()>>{
             [&] { center->postNotificationName("", nullptr); },
             [&] { center->postNotification(nullptr); },
             [&] { center->addObserver(nullptr, listener->handler("x"), "x", nullptr); },
             [&] { center->addObserver(listener, nullptr, "x", nullptr); },
             [&] { center->addObserverForName("x", nullptr, nullptr, nullptr); },
         })
        EXPECT_RAISES(NSInvalidArgumentException, call());
}

TEST(NotificationCenter, TheDefaultCenterIsOneForTheProcess) {
    EXPECT_EQ(NSNotificationCenter::defaultCenter().get(), NSNotificationCenter::defaultCenter().get());
}

TEST(NotificationCenter, HasObserversAnswersForNameAndSender) {
    auto center = std::make_shared<NSNotificationCenter>();
    auto sender = std::make_shared<NSObject>(), other = std::make_shared<NSObject>();
    EXPECT_FALSE(center->hasObserversForName("start", sender.get()));
    auto listener = std::make_shared<Listener>();
    center->addObserver(listener, listener->handler("start"), "start", sender);
    auto token = center->addObserverForName("", other, nullptr, [](const std::shared_ptr<NSNotification>&) {});
    EXPECT_TRUE(center->hasObserversForName("start", sender.get()));
    EXPECT_FALSE(center->hasObserversForName("finish", sender.get()));
    // A query without a sender does not match observers bound to a specific object, just as a post
    // without one would not reach them.
    EXPECT_FALSE(center->hasObserversForName("start", nullptr));
    EXPECT_TRUE(center->hasObserversForName("finish", other.get()));  // any name from other
    listener.reset();                                                 // a target observer that is gone hears nothing
    EXPECT_FALSE(center->hasObserversForName("start", sender.get()));
    center->removeObserver(token);
    EXPECT_FALSE(center->hasObserversForName("finish", other.get()));
}
