// The rule runtime on small containers: which tags fire, how macros are
// selected, expanded, escaped and cached, what bad content logs, and the lock
// order between event evaluation, macro reads and data-layer pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "TKLineRecorder.h"
#include "TKResourceFixture.h"
#include "TKRuleValues.h"
#include "TagKit/TKRuntime.h"
#include "TestSupport/Watchdog.h"

// Inside the namespace of the value helpers, so that their names come first,
// and in one of its own: in a unity batch these names meet other files'.
namespace tkv::runtime_tests {
using Escaping = tkp::TKPValue::Escaping;

// The host's handler of "_func" calls: records the names it is called with
// (and the "event" argument), answers a fixed text.
class RecordingEvaluator : public TKCustomEvaluator {
public:
    // Takes the recorder's own lock, since evaluations may come from several threads while the
    // test thread reads the records. A call without an "event" argument adds a name but no event,
    // so events_ can be shorter than calls_.
    id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) override {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(name->text());
        if (const id event = parameters->objectForKey("event")) events_.push_back(event->description()->text());
        return text("answer");
    }
    // Empties the name record as it returns it, so each check sees just the calls made since the
    // previous one. The result is a multiset because the tests state how often a name is called,
    // not in which order. The event record is left alone.
    std::multiset<std::string> calls() {
        std::lock_guard<std::mutex> guard(lock_);
        auto out = std::multiset<std::string>(calls_.begin(), calls_.end());
        calls_.clear();
        return out;
    }
    // Returns a copy taken under the lock and, unlike calls(), leaves the record in place, so the
    // events pile up over a test.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> calls_, events_;
};

// Counts the maps pushed into the data layer.
class CountingListener : public TKDataLayerListener {
public:
    void changed(const std::shared_ptr<NSDictionary>&) override { ++pushes; }
    // Atomic, because a push may arrive on a thread other than the one that reads the count.
    std::atomic<int> pushes{0};
};

// Fires the runtime's tags for every pushed "event", as the tag manager does.
class EventListener : public TKDataLayerListener {
public:
    // Pushes without a text under "event" are ignored. The tests depend on this: the maps that
    // macros push after evaluation, such as {"read": 1}, reach this listener too and must not fire
    // tags.
    void changed(const std::shared_ptr<NSDictionary>& update) override {
        const auto runtime = runtime_.lock();
        if (const auto event = as<NSString>(update->objectForKey("event")); event && runtime) {
            runtime->evaluateTags(event);
        }
    }
    // Weak, so that a registered listener does not keep the runtime alive. Once the runtime is
    // gone, changed() does nothing.
    std::weak_ptr<TKRuntime> runtime_;
};

class TKRuntimeTest : public ::testing::Test {
protected:
    // Builds the runtime from what f_ holds at this moment, so macros, tags and rules have to be
    // added first. A second call replaces the runtime but keeps the data layer and both recorders,
    // with whatever they already hold.
    std::shared_ptr<TKRuntime> make() {
        runtime_ =
            TKRuntime::runtimeWithResource(TKResourceUtil::expandResource(f_.resource()), dataLayer_, macros_, tags_);
        return runtime_;
    }
    // A "_func" tag that reports its name.
    int tag(const std::string& name, TKResourceFixture::Properties more = {}) {
        // The same name labels the tag in the fixture and is the one the host is called with, so
        // an expected entry in tags_->calls() reads like the tag's name. The returned index is
        // what a rule lists under addTags or removeTags.
        more.emplace_back("function_call_macro_name", f_.string(name));
        return f_.tag("_func", name, more);
    }
    // A predicate that is true or false, "_eq" of two constants.
    int always(bool holds) {
        return f_.predicate("_eq", "p", {{"arg0", f_.string("a")}, {"arg1", f_.string(holds ? "a" : "b")}});
    }
    // Marks a list, map or template as holding macro references, as a
    // container's author does: only such values are expanded.
    int refs(int index) {
        // The index is handed back so that the call can wrap a value in place, as in
        // refs(f_.map(...)). A nested value needs a mark on each level that leads to the
        // reference.
        f_.raw().mutable_value(index)->set_contains_references(true);
        return index;
    }
    // Needs make() to have run. The undefined result shows as "<default>", which keeps it apart
    // from a macro whose value is an empty text.
    std::string value(const std::string& macro) { return show(runtime_->evaluateMacroReference(macro)->value()); }
    // Takes the lines out of the capture, so a later check sees only what was logged after this
    // one.
    std::vector<std::string> lines() { return log_.takeLines(); }

    // Declared first, so the capture is built before the other members and destroyed after them.
    TKLogCapture log_;
    TKResourceFixture f_;
    std::shared_ptr<TKDataLayer> dataLayer_ = TKDataLayer::dataLayer();
    std::shared_ptr<RecordingEvaluator> macros_ = std::make_shared<RecordingEvaluator>();
    std::shared_ptr<RecordingEvaluator> tags_ = std::make_shared<RecordingEvaluator>();
    std::shared_ptr<TKRuntime> runtime_;
};

// Only "a" may be left: the first rule adds a and b, the second takes b away again, the third
// fails on its predicate, and the last fails on its negative one.
TEST_F(TKRuntimeTest, RulesAddAndRemoveTags) {
    const int a = tag("a"), b = tag("b"), c = tag("c"), d = tag("d");
    const int yes = always(true), no = always(false);
    f_.rule({.positivePredicates = {yes}, .addTags = {a, b}});
    f_.rule({.positivePredicates = {yes}, .removeTags = {b}});
    // This rule fails, so neither of its lists counts: c is not added, and a is not removed.
    f_.rule({.positivePredicates = {no}, .addTags = {c}, .removeTags = {a}});
    f_.rule({.addTags = {a}});  // no predicates: passes
    // A true negative predicate fails the rule, whatever its positive ones say.
    f_.rule({.positivePredicates = {yes}, .negativePredicates = {yes}, .addTags = {d}});
    make()->evaluateTags(text("go"));
    // Two passing rules add "a", yet it fires once: the added tags form a set. A second call would
    // show up here, as the multiset keeps duplicates.
    EXPECT_EQ(tags_->calls(), std::multiset<std::string>{"a"});
    EXPECT_TRUE(lines().empty());
}

TEST_F(TKRuntimeTest, NegativePredicatesShortCircuit) {
    // The positive predicate reads a host macro: it must not run when the
    // negative one already failed the rule.
    f_.macro("_func", "probe", {{"function_call_macro_name", f_.string("probe")}});
    // Holds whenever it is evaluated, because the recorder answers "answer" to every call. The
    // recorded "probe" call therefore tells whether the predicate was evaluated at all.
    const int probing =
        f_.predicate("_eq", "p", {{"arg0", f_.macroReference(f_.string("probe"))}, {"arg1", f_.string("answer")}});
    // The negative list is checked first, and its one true predicate settles the rule. The order
    // matters because evaluating a positive predicate can call the host.
    f_.rule({.positivePredicates = {probing}, .negativePredicates = {always(true)}, .addTags = {tag("t")}});
    make()->evaluateTags(text("go"));
    EXPECT_TRUE(macros_->calls().empty());
    EXPECT_TRUE(tags_->calls().empty());
    // Without the negative predicate the probe runs and the tag fires.
    TKResourceFixture second;
    // Starts from an empty container. Indexes such as probing belong to the old one, so the macro,
    // the predicate and the rule are all built again below.
    f_ = second;
    f_.macro("_func", "probe", {{"function_call_macro_name", f_.string("probe")}});
    const int probe2 =
        f_.predicate("_eq", "p", {{"arg0", f_.macroReference(f_.string("probe"))}, {"arg1", f_.string("answer")}});
    f_.rule({.positivePredicates = {probe2}, .negativePredicates = {always(false)}, .addTags = {tag("t")}});
    make()->evaluateTags(text("go"));
    EXPECT_EQ(macros_->calls(), std::multiset<std::string>{"probe"});
    EXPECT_EQ(tags_->calls(), std::multiset<std::string>{"t"});
}

TEST_F(TKRuntimeTest, EventNameOnlyWhileTagsRun) {
    f_.macro("_e", "event");
    // The reference inside the map is expanded while the tag runs, which is how the event's name
    // gets to the recorder as its "event" argument. Without refs() the map would not be expanded.
    const int t =
        tag("t", {{"additional_params", refs(f_.map({{f_.string("event"), f_.macroReference(f_.string("event"))}}))}});
    f_.rule({.addTags = {t}});
    make();
    // No event is being evaluated yet, so the macro has no name to give.
    EXPECT_EQ(value("event"), "<default>");
    runtime_->evaluateTags(text("boarding"));
    EXPECT_EQ(tags_->events(), std::vector<std::string>{"boarding"});
    EXPECT_EQ(runtime_->currentEventName(), nullptr);
    // Back to the default after the run: the name is cleared, and the "boarding" result was not
    // kept in the cache either.
    EXPECT_EQ(value("event"), "<default>");
}

// Covers three ways to choose among calls of one name: by default, by exclusion from the defaults,
// and by rules.
TEST_F(TKRuntimeTest, MacroSelection) {
    f_.macro("_c", "two", {{"value", f_.string("first")}});
    f_.macro("_c", "two", {{"value", f_.string("second")}});
    // Marked as no default and added by no rule, so the name exists but has no call to run. It is
    // reported in the same way as an unknown name.
    f_.macro("_c", "marked", {{"value", f_.string("x")}, {"not_default_macro", f_.boolean(true)}});
    const int red = f_.macro("_c", "colour", {{"value", f_.string("red")}, {"not_default_macro", f_.boolean(true)}});
    const int blue = f_.macro("_c", "colour", {{"value", f_.string("blue")}, {"not_default_macro", f_.boolean(true)}});
    const int yes = always(true);
    f_.rule({.positivePredicates = {yes}, .addMacros = {red}});
    f_.rule({.positivePredicates = {yes}, .addMacros = {blue}});
    make();
    // Of several default macros with one name, the last one defined is used, and no warning is
    // logged.
    EXPECT_EQ(value("two"), "second");
    EXPECT_EQ(runtime_->evaluateMacroReference("marked"), TKRuntime::defaultValueAndStatic());
    EXPECT_EQ(lines(), std::vector<std::string>{"error|Invalid macro: marked"});
    const auto colour = value("colour");
    // Both rules pass, so two calls are active. Which of them is taken is left open; the test asks
    // only for one of the two and for the warning.
    EXPECT_TRUE(colour == "red" || colour == "blue") << colour;
    EXPECT_EQ(lines(), std::vector<std::string>{"warning|Multiple macros active for macroName colour"});
}

// Each case has to give the shared undefined result itself and log exactly one line. A failure
// below a reference is reported where it happens and not again by the macros that lead to it:
// "uses_missing" logs only the line about "missing".
TEST_F(TKRuntimeTest, BadCallsLogOneLineAndGiveTheUndefinedResult) {
    struct Case {
        std::string macro;
        std::string line;  // the start of the expected line
    };
    f_.macro("_c", "no_value");
    f_.macro("_nope", "unknown_function");
    const int bare = f_.macro("_c", "bare", {{"value", f_.string("v")}});
    // The fixture has already stored a function id, so the properties are cleared and just an
    // instance name is put back. That leaves a macro that can be found by name but names no
    // function.
    f_.raw().mutable_macro(bare)->clear_property();
    f_.raw().mutable_macro(bare)->add_property(f_.property("instance_name", f_.string("no_function")));
    f_.macro("_c", "self", {{"value", f_.macroReference(f_.string("self"))}});
    f_.macro("_c", "ping", {{"value", f_.macroReference(f_.string("pong"))}});
    f_.macro("_c", "pong", {{"value", f_.macroReference(f_.string("ping"))}});
    f_.macro("_c", "uses_missing", {{"value", f_.macroReference(f_.string("missing"))}});
    make();
    const std::vector<Case> cases = {
        {"never_defined", "error|Invalid macro: never_defined"},
        {"no_value", "error|Incorrect keys for function _c required"},
        {"unknown_function", "error|_nope has no backing implementation."},
        {"no_function", "error|No function id in properties"},
        {"uses_missing", "error|Invalid macro: missing"},
        // Evaluated once more, one level down, before the cycle is seen.
        {"self",
         "error|Macro cycle detected.  Current macro reference: self.  Previous macro reference: (\n    self\n)."},
        // ping -> pong -> ping -> pong: the second pong is the cycle.
        {"ping", "error|Macro cycle detected.  Current macro reference: pong."},
    };
    for (const auto& c : cases) {
        // Compares pointers, so an equal but separate undefined result would not pass.
        EXPECT_EQ(runtime_->evaluateMacroReference(c.macro), TKRuntime::defaultValueAndStatic()) << c.macro;
        const auto logged = lines();
        // lines() also empties the log, so one case's output cannot count towards the next. ASSERT
        // keeps logged[0] below from being read when nothing was logged.
        ASSERT_EQ(logged.size(), 1u) << c.macro;
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // rest of a line, such as the list of previous references, may vary.
        EXPECT_EQ(logged[0].rfind(c.line, 0), 0u) << logged[0];
    }
}

// A chain that never repeats a name escapes the cycle check, so its depth has to be limited
// separately; otherwise a long container chain could use up the stack.
TEST_F(TKRuntimeTest, LongChainsOfDistinctReferencesFailLikeACycle) {
    const int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        // Macro m0 refers to m1, m1 to m2, and so on up to m2999, which refers to m3000, the only
        // one with a plain text.
        f_.macro("_c", "m" + std::to_string(i), {{"value", f_.macroReference(f_.string("m" + std::to_string(i + 1)))}});
    }
    f_.macro("_c", "m" + std::to_string(depth), {{"value", f_.string("end")}});
    // A chain within the limit still evaluates.
    f_.macro("_c", "short0", {{"value", f_.macroReference(f_.string("m" + std::to_string(depth - 50)))}});
    make();
    EXPECT_EQ(value("short0"), "end");
    EXPECT_EQ(runtime_->evaluateMacroReference("m0"), TKRuntime::defaultValueAndStatic());
    const auto logged = lines();
    // One line for the whole chain, although thousands of macros stand above the point where it
    // was cut off.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("error|Macro references nested too deeply.", 0), 0u) << logged[0];
}

TEST_F(TKRuntimeTest, EscapingAFailedMacroGivesAStaticEmptyText) {
    f_.macro("_c", "escaped",
             {{"value", f_.macroReference(f_.string("missing"), {Escaping::TKPValue_Escaping_EscapeUri})}});
    // Same escaping as above on a macro that succeeds: in "a b&c" the space becomes %20 and the
    // ampersand %26.
    f_.macro("_c", "encoded",
             {{"value", f_.macroReference(f_.string("spaced"), {Escaping::TKPValue_Escaping_EscapeUri})}});
    f_.macro("_c", "spaced", {{"value", f_.string("a b&c")}});
    make();
    const auto escaped = runtime_->evaluateMacroReference("escaped");
    // Without escaping, the failed reference would make the whole macro undefined, as
    // "uses_missing" shows. Escaping first turns the missing value into a text of its own, so the
    // result is neither the shared undefined record nor the default value.
    EXPECT_NE(escaped, TKRuntime::defaultValueAndStatic());
    EXPECT_NE(escaped->value(), TKTypes::defaultValue());
    EXPECT_EQ(escaped->value()->string()->text(), "");
    EXPECT_TRUE(escaped->isStatic());
    EXPECT_EQ(value("encoded"), "a%20b%26c");
}

// Follows the macro cache, keyed by name, and the function-call cache, keyed by the call. A cached
// result spares the evaluation but not the push that belongs to it.
TEST_F(TKRuntimeTest, StaticResultsAreCachedAndPushedAgain) {
    auto listener = std::make_shared<CountingListener>();
    dataLayer_->registerListener(listener);
    const int constant = f_.macro("_c", "constant", {{"value", f_.string("v")}});
    f_.raw().mutable_macro(constant)->add_property(
        f_.property("push_after_evaluate", f_.map({{f_.string("seen"), f_.integer(1)}})));
    // Reads "seen" from the data layer, which the push of "constant" fills. Its result can change
    // with each push and so must not be cached.
    f_.macro("_v", "dynamic", {{"name", f_.string("seen")}});
    f_.macro("_c", "failing", {{"value", f_.macroReference(f_.string("missing"))}});
    f_.macro("_c", "marked", {{"value", f_.string("x")}, {"not_default_macro", f_.boolean(true)}});
    make();
    // Bound by reference, so that the lookups below see what later evaluations store.
    auto& cache = runtime_->macroEvaluationCache();
    EXPECT_EQ(cache.totalCostLimit(), 1048576u);
    EXPECT_EQ(runtime_->functionCallCache().totalCostLimit(), 1048576u);

    const auto first = runtime_->evaluateMacroReference("constant");
    EXPECT_TRUE(first->isStatic());
    EXPECT_EQ(listener->pushes.load(), 1);
    const auto cached = as<TKCachedMacro>(cache.objectForKey(text("constant")));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->valueAndStatic(), first);
    // From the cache: the same record, and the push again.
    EXPECT_EQ(runtime_->evaluateMacroReference("constant"), first);
    EXPECT_EQ(listener->pushes.load(), 2);
    // The call's result is cached under the call itself.
    const auto& call = runtime_->resource()->allMacros().at("constant").front();
    // The key is the call object held by the runtime's own resource, which is why it is fetched
    // from there and not built anew.
    EXPECT_TRUE(as<TKPValueAndStatic>(runtime_->functionCallCache().objectForKey(call)));

    // Not cacheable: evaluated afresh.
    EXPECT_EQ(value("dynamic"), "1");
    EXPECT_FALSE(cache.objectForKey(text("dynamic")));
    // A failed call is cached with the undefined result; unknown names and
    // names without a call to run are not.
    EXPECT_EQ(runtime_->evaluateMacroReference("failing"), TKRuntime::defaultValueAndStatic());
    EXPECT_EQ(as<TKCachedMacro>(cache.objectForKey(text("failing")))->valueAndStatic(),
              TKRuntime::defaultValueAndStatic());
    runtime_->evaluateMacroReference("unknown");
    runtime_->evaluateMacroReference("marked");
    EXPECT_FALSE(cache.objectForKey(text("unknown")));
    EXPECT_FALSE(cache.objectForKey(text("marked")));
}

TEST_F(TKRuntimeTest, StaticPropertiesAreWrittenBackIntoTheCall) {
    f_.macro("_c", "inner", {{"value", f_.string("x")}});
    // The name to call is itself a macro reference, so the host hears "x", the value of "inner",
    // and not "outer".
    f_.macro("_func", "outer", {{"function_call_macro_name", f_.macroReference(f_.string("inner"))}});
    make();
    // A reference to the call inside the runtime's resource, so the change made by the evaluation
    // can be seen through it.
    const auto& call = runtime_->resource()->allMacros().at("outer").front();
    EXPECT_TRUE(call->propertyForKey("function_call_macro_name")->containsReferences());
    EXPECT_EQ(value("outer"), "answer");
    const auto written = call->propertyForKey("function_call_macro_name");
    EXPECT_FALSE(written->containsReferences());
    EXPECT_EQ(written->string()->text(), "x");
    EXPECT_EQ(value("outer"), "answer");
    // Only the property is written back, not the answer: the host is asked on each of the two
    // evaluations, both times under the name "x".
    EXPECT_EQ(macros_->calls(), (std::multiset<std::string>{"x", "x"}));
}

TEST_F(TKRuntimeTest, EveryRuleIsEvaluatedOnEveryEvent) {
    // A rule that only selects macros is evaluated too, with its predicates'
    // macro and that macro's push.
    auto listener = std::make_shared<CountingListener>();
    dataLayer_->registerListener(listener);
    const int probe = f_.macro("_func", "probe", {{"function_call_macro_name", f_.string("probe")}});
    f_.raw().mutable_macro(probe)->add_property(
        f_.property("push_after_evaluate", f_.map({{f_.string("k"), f_.integer(1)}})));
    // Refers to the host macro, so evaluating the rule shows up both as a recorded call and as a
    // push.
    const int probing =
        f_.predicate("_eq", "p", {{"arg0", f_.macroReference(f_.string("probe"))}, {"arg1", f_.string("answer")}});
    // Nothing in this test reads "m". The rule that selects it is evaluated all the same, because
    // an event goes through the rules whatever they list.
    const int m = f_.macro("_c", "m", {{"value", f_.string("v")}, {"not_default_macro", f_.boolean(true)}});
    f_.rule({.positivePredicates = {probing}, .addMacros = {m}});
    make();
    runtime_->evaluateTags(text("e1"));
    runtime_->evaluateTags(text("e2"));
    // One call and one push per event: neither the host's answer nor the predicate's result is
    // carried over from "e1" to "e2".
    EXPECT_EQ(macros_->calls(), (std::multiset<std::string>{"probe", "probe"}));
    EXPECT_EQ(listener->pushes.load(), 2);
    EXPECT_TRUE(tags_->calls().empty());
}

// The listener fires tags for "again", one of which pushes "again", and so on until the data layer
// raises. The exception has to get through to the caller of push(), leaving no event name and no
// lock behind.
TEST_F(TKRuntimeTest, ListenerLoopReachesThePusherAndTheRuntimeGoesOn) {
    // "_dlw" pushes the event that fires it again.
    const int loop = f_.tag("_dlw", "loop", {{"value", f_.list({f_.map({{f_.string("event"), f_.string("again")}})})}});
    const int fired = tag("fired");
    const int isAgain =
        f_.predicate("_eq", "p", {{"arg0", f_.macroReference(f_.string("event"))}, {"arg1", f_.string("again")}});
    f_.macro("_e", "event");
    f_.rule({.positivePredicates = {isAgain}, .addTags = {loop, fired}});
    // The opposite rule, for events other than "again". It gives the later "next" event something
    // to fire.
    f_.rule({.negativePredicates = {isAgain}, .addTags = {tag("other")}});
    make();
    auto listener = std::make_shared<EventListener>();
    listener->runtime_ = runtime_;
    dataLayer_->registerListener(listener);
    try {
        dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("event"), text("again")}}));
        // FAIL() returns from the test, so the checks after the catch block run only when push()
        // has raised.
        FAIL() << "no listener loop";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), "TKListenerPushLoop");
    }
    // The "loop" tag is a "_dlw" and does not reach the recorder; "fired" counts the rounds
    // instead. This call also empties the record for the last check.
    EXPECT_EQ(tags_->calls().count("fired"), 501u);
    EXPECT_EQ(runtime_->currentEventName(), nullptr);
    // The next event is answered normally, from another thread too (the locks were released).
    std::thread([&] { dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("event"), text("next")}})); }).join();
    EXPECT_EQ(tags_->calls(), std::multiset<std::string>{"other"});
}

TEST_F(TKRuntimeTest, SupplementalsReachTheDataLayer) {
    tkp::TKPSupplementedResource supplemented;
    auto* experiment = supplemented.add_supplemental();
    // The two supplementals differ only in their names and in the pushed pair, so it is the name
    // that decides which one reaches the data layer.
    experiment->set_name("gaExperiment:1");
    *experiment->mutable_experiment_supplemental()->add_value_to_push() = map({{str("exp"), str("on")}})->toMessage();
    auto* other = supplemented.add_supplemental();
    other->set_name("other");
    *other->mutable_experiment_supplemental()->add_value_to_push() = map({{str("other"), str("on")}})->toMessage();
    make()->setSupplementals(supplemented.supplemental());
    EXPECT_TRUE(dataLayer_->get(text("exp"))->isEqual(text("on")));
    EXPECT_EQ(dataLayer_->get(text("other")), nullptr);
}

TEST_F(TKRuntimeTest, RegistrationAndConstruction) {
    EXPECT_EQ(TKRuntime::runtimeWithResource(nullptr, dataLayer_, macros_, tags_), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{"error|resource cannot be nil"});
    make();
    // Keeps only the ids, in a sorted set, so the checks do not depend on the order or the type of
    // the map.
    const auto ids = [](const TKRuntime::ImplementationMap& map) {
        std::set<std::string> out;
        for (const auto& [id, impl] : map) out.insert(id);
        return out;
    };
    // The complete set of ids, not a sample: registering another tag or predicate means extending
    // these lists, and another macro means raising the count below.
    EXPECT_EQ(ids(runtime_->trackingTagMap()), (std::set<std::string>{"_func", "_img", "_dlw", "_ua"}));
    EXPECT_EQ(ids(runtime_->predicateMap()),
              (std::set<std::string>{"_cn", "_ew", "_eq", "_ge", "_gt", "_le", "_lt", "_re", "_sw"}));
    EXPECT_EQ(runtime_->macroMap().size(), 27u);
    EXPECT_EQ(runtime_->macroMap().count("_func"), 1u);
}

// Two threads fire events through data-layer pushes (push lock, then the
// runtime's lock, and a "_dlw" tag pushes again), while a third reads macros
// whose evaluation pushes (push lock only). Under ThreadSanitizer any
// inversion of the two locks is reported.
TEST_F(TKRuntimeTest, LockOrderOfEventsAndMacroReads) {
    // An inverted lock order can leave the threads waiting for one another, and then the joins
    // below would not return.
    Watchdog watchdog("TKRuntimeTest.LockOrder");
    // Both the list and the map inside it are marked, because the reference lies two levels down.
    // Each event thus pushes its own name under "written" while its tags are still running.
    const int write = f_.tag(
        "_dlw", "write",
        {{"value", refs(f_.list({refs(f_.map({{f_.string("written"), f_.macroReference(f_.string("event"))}}))}))}});
    const int counted = tag("counted");
    f_.macro("_e", "event");
    const int pushing = f_.macro("_c", "pushing", {{"value", f_.string("v")}});
    f_.raw().mutable_macro(pushing)->add_property(
        f_.property("push_after_evaluate", f_.map({{f_.string("read"), f_.integer(1)}})));
    f_.macro("_v", "written", {{"name", f_.string("written")}});
    // Matches "ea0" to "ea99" and "eb0" to "eb99" but not "direct", so the reader's own
    // evaluations add nothing to the count.
    const int isEvent =
        f_.predicate("_sw", "p", {{"arg0", f_.macroReference(f_.string("event"))}, {"arg1", f_.string("e")}});
    f_.rule({.positivePredicates = {isEvent}, .addTags = {write, counted}});
    make();
    auto listener = std::make_shared<EventListener>();
    listener->runtime_ = runtime_;
    dataLayer_->registerListener(listener);
    constexpr int kEvents = 100;
    std::atomic<bool> firing{true};
    const auto fire = [&](const std::string& prefix) {
        for (int i = 0; i < kEvents; ++i) {
            dataLayer_->push(NSDictionary::dictionaryWithPairs({{text("event"), text(prefix + std::to_string(i))}}));
        }
    };
    std::thread first(fire, "ea"), second(fire, "eb");
    std::thread reader([&] {
        while (firing.load()) {
            EXPECT_EQ(value("pushing"), "v");
            // What it gives depends on how far the other threads have got, so only the read itself
            // matters here.
            value("written");
            // Enters the runtime without a push around it. The rule fails for "direct", so no tag
            // runs and nothing is pushed from inside.
            runtime_->evaluateTags(text("direct"));
        }
    });
    first.join();
    second.join();
    // Cleared only after both writers are done, so the reader overlaps them throughout; it must be
    // cleared before the join, or the reader's loop would not end.
    firing = false;
    reader.join();
    // Two threads with 100 events each give 200 calls. A lost event or one counted twice would
    // change the number.
    EXPECT_EQ(tags_->calls().count("counted"), 2u * kEvents);
}

}  // namespace tkv::runtime_tests
