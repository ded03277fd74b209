// What the container fuzz target does with one input; the TagKit tests replay
// the seed containers and every input that ever failed through the same
// function (tests/libraries/TagKit/TKContainerCorpusTests.cpp).
//
// The input is parsed as each of the three messages the tag manager reads
// (the server's supplemented resource, the disk cache's record, a bare
// resource), the way the tag manager parses them: a parse that fails leaves a
// partial message nobody uses. Every resource found is expanded, and every
// supplemental value converted from its plain nested form. Every resource that
// expands is then run: a rule runtime over a data layer on the no-op store
// takes the supplementals that came with it, evaluates every macro name and
// fires the tags of one event (kFiredEvent). The process ends on a broken
// promise: an expansion that raises anything but "InvalidResourceException",
// or raises without one of its error lines last, or logs such a line and still
// answers; a converted value whose serialised length differs from protobuf's,
// or that does not survive the way back; a macro that evaluates to nothing, an
// evaluation that raises, an event that raises anything but the data layer's
// "TKListenerPushLoop" or leaves its name behind.
//
// Firing tags reaches the process-wide tag hit dispatcher ("_img") and the
// analytics tracker ("_ua"). FiringWorld sets them up at the first firing of
// a process (again after a test program's reset between tests): a scratch
// home, both pointed at a loopback port that refuses connections (the pixel's
// URLs through the dispatcher's wrapper URL), neither sending on a timer.
// After each input their threads finish what the input gave them, so no thread
// is left working when the process ends; the scratch home is removed at exit,
// and nothing leaves the machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKThread.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKDispatcher.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPFormat.h"
#include "TagKit/TKPValue.h"
#include "TagKit/TKRuntime.h"
#include "TagKit/TKTags.h"
#include "TagKit/TKUtil.h"

namespace tk_fuzz {

[[noreturn]] inline void broken(const char* what, const std::string& line = "") {
    std::fprintf(stderr, "tag container fuzzing: %s%s%s\n", what, line.empty() ? "" : ": ", line.c_str());
    std::abort();
}

// Remembers the last line the tag manager logged on the fuzzing thread and
// whether it was an error. Conversions inside an expansion (a macro's name
// from a function id, say) log errors of their own and go on with a default,
// so only the last line tells what ended an expansion. Lines of the
// dispatchers' threads are not the expansion's and are left out.
class LastLine : public TKLogger {
public:
    void error(const std::shared_ptr<NSString>& message) override { note(true, message); }
    void warning(const std::shared_ptr<NSString>& message) override { note(false, message); }
    void info(const std::shared_ptr<NSString>& message) override { note(false, message); }
    void debug(const std::shared_ptr<NSString>& message) override { note(false, message); }
    void verbose(const std::shared_ptr<NSString>& message) override { note(false, message); }
    void setLogLevel(int) override {}
    int logLevel() const override { return kTKLogLevelVerbose; }

    void reset() { isError = false, text.clear(); }
    bool isError = false;
    std::string text;

private:
    void note(bool error, const std::shared_ptr<NSString>& message) {
        if (std::this_thread::get_id() != owner_) return;
        isError = error, text = message->text();
    }
    const std::thread::id owner_ = std::this_thread::get_id();
};

// Whether a line is one of the expansion's own error lines, each of which
// rejects the resource.
inline bool isExpansionDefect(const std::string& line) {
    for (const char* start : {"Index out of bounds detected: ", "Value cycle detected.  Current value reference: ",
                              "Value nested deeper than ", "Value holds more than ", "Names hold more than ",
                              "Invalid value: ", "Expected a ServingValue and didn't get one", "Uneven map keys (",
                              "Missing macro name reference"}) {
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

// Installs a LastLine as the tag manager's logger for one input and puts
// the previous logger back afterwards.
class CountingScope {
public:
    CountingScope() : previous_(TKLog::logger()) { TKLog::setLogger(lastLine_); }
    ~CountingScope() { TKLog::setLogger(previous_); }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    LastLine& lastLine() { return *lastLine_; }

private:
    std::shared_ptr<TKLogger> previous_;
    std::shared_ptr<LastLine> lastLine_ = std::make_shared<LastLine>();
};

// The event whose tags each expanded resource fires (the seed that fires
// every tag, tests/libraries/TagKit/TKContainerSeeds.h, matches it).
inline constexpr const char* kFiredEvent = "tk.fuzz";

// The process-wide things that firing tags reaches, set up at the first firing.
class FiringWorld {
public:
    // Main thread only.
    static FiringWorld& get() {
        auto& world = slot();
        if (!world) world.reset(new FiringWorld());
        return *world;
    }

    // Tests only, between tests, with the dispatchers already reset: the world as a fresh process
    // has it. The scratch home goes, the refusing port closes and the three variables get their
    // earlier values back; the next firing sets up a new world.
    static void forgetForTesting() { slot().reset(); }

    ~FiringWorld() {
        removeHome();
        if (refusing_ >= 0) ::close(refusing_);
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // Waits until the dispatchers' threads and the property-list writes have
    // done what was asked of them so far (a stored hit may post one more step).
    void settle() {
        for (int round = 0; round < 2; ++round) {
            TKDispatchUtil::background([] {}, true);
            ATKPerformOnWorkerThread([] {}, true);
            TKPropertyListUtil::waitForAsyncWrites();
        }
    }

    // Forgets the pixel's unrepeatable ids, in memory and on disk, so that an
    // input fires the same way whatever ran before it.
    void forgetUnrepeatableIds() {
        TKArbitraryPixel::clearCache();
        (void)TKPropertyListUtil::removePropertyList("tk_img_unrepeatable");  // usually absent
    }

private:
    FiringWorld() {
        // A bound socket that never listens: connections to its port are refused
        // for as long as the process keeps it.
        refusing_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (refusing_ < 0 || ::bind(refusing_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(refusing_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            broken("no loopback port to refuse connections");
        }
        const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
        std::string folder = (std::filesystem::temp_directory_path() / "tag-container-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data())) broken("no scratch home");
        home_ = folder;
        std::filesystem::create_directories(home_ + "/Library");
        std::filesystem::create_directories(home_ + "/Documents");
        // Read at their first use, which comes below.
        for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"WAYMINDER_HOME", home_},
                                          {"WAYMINDER_ANALYTICS_URL", refused},
                                          {"WAYMINDER_ANALYTICS_PLAIN_URL", refused}}) {
            const char* before = std::getenv(name);
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }

        const auto dispatcher = TKDispatcher::instance();
        dispatcher->setDispatchInterval(0);
        dispatcher->setWrapperUrl(NSString::stringWithText(refused));
        dispatcher->setWrapperQueryParameter(NSString::stringWithText("u"));
        // Drops the first dispatch the dispatcher planned at its creation.
        dispatcher->rescheduleDispatch();
        // Also drops the first dispatch the tracker planned at its creation.
        ATK::sharedInstance()->setDispatchInterval(0);
        settle();
        // From here on neither thread has a timer, and every input leaves them
        // idle (settle), so nothing runs while the process ends. The exit
        // handler touches no Foundation object: the main thread's own state
        // (its thread-local objects) is gone by the time it runs.
        static const bool removedAtExit = [] {
            return std::atexit([] {
                       if (slot()) slot()->removeHome();
                   }) == 0;
        }();
        (void)removedAtExit;
    }

    static std::unique_ptr<FiringWorld>& slot() {
        static auto* const world = new std::unique_ptr<FiringWorld>();
        return *world;
    }

    void removeHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    int refusing_ = -1;
    std::string home_;
    // The variables' values before the world set them (nullopt: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The host's custom functions: they answer their arguments, except "throw",
// which throws something that is no NSException.
class EchoEvaluator : public TKCustomEvaluator {
public:
    id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) override {
        if (name && name->text() == "throw") throw std::runtime_error("a custom function failed");
        return parameters;
    }
};

// Runs an expanded resource: every macro name, then the tags of one event.
inline void fire(const std::shared_ptr<TKExpandedResource>& expanded,
                 const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>* supplementals) {
    auto& world = FiringWorld::get();
    world.forgetUnrepeatableIds();
    const auto evaluator = std::make_shared<EchoEvaluator>();
    const auto runtime = TKRuntime::runtimeWithResource(expanded, TKDataLayer::dataLayer(), evaluator, evaluator);
    if (!runtime) broken("no runtime for an expanded resource");
    try {
        if (supplementals) runtime->setSupplementals(*supplementals);
        for (const auto& [name, calls] : expanded->allMacros()) {
            const auto result = runtime->evaluateMacroReference(name);
            if (!result || !result->value()) broken("a macro that evaluates to nothing", name);
        }
    } catch (const NSExceptionError& raised) {
        broken("an evaluation that raised", raised.name() + ": " + raised.reason());
    } catch (...) {
        broken("an evaluation that threw something that is no NSException");
    }
    try {
        runtime->evaluateTags(NSString::stringWithText(kFiredEvent));
    } catch (const NSExceptionError& raised) {
        if (raised.name() != "TKListenerPushLoop")
            broken("an event that raised", raised.name() + ": " + raised.reason());
    } catch (...) {
        broken("an event that threw something that is no NSException");
    }
    if (runtime->currentEventName()) broken("an event whose name stayed after its tags");
    world.settle();
}

// A resource either expands, or is rejected with "InvalidResourceException"
// right after one of the expansion's error lines. One that expands is run.
inline void expand(const tkp::TKPResource& resource, LastLine& lines,
                   const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>* supplementals = nullptr) {
    lines.reset();
    std::shared_ptr<TKExpandedResource> expanded;
    try {
        expanded = TKResourceUtil::expandResource(resource);
    } catch (const NSExceptionError& raised) {
        if (raised.name() != "InvalidResourceException" || raised.reason() != "Resource is invalid")
            broken("an expansion raised another exception");
        if (!lines.isError || !isExpansionDefect(lines.text))
            broken("a rejected resource whose last line is not an expansion's error", lines.text);
        return;
    } catch (...) {
        broken("an expansion threw something that is no NSException");
    }
    if (!expanded) broken("an expansion answered nil");
    if (lines.isError && isExpansionDefect(lines.text)) broken("an expanded resource that logged a defect", lines.text);
    if (expanded->version()->text() != resource.version()) broken("an expanded resource with another version");
    if (expanded->resourceFormatVersion() != resource.resource_format_version())
        broken("an expanded resource with another format version");
    if (expanded->rules().size() != static_cast<std::size_t>(resource.rule_size()))
        broken("an expanded resource with another number of rules");
    for (const auto& rule : expanded->rules()) {
        for (const auto* calls : {&rule->positivePredicates(), &rule->negativePredicates(), &rule->addTags(),
                                  &rule->removeTags(), &rule->addMacros(), &rule->removeMacros()}) {
            for (const auto& call : *calls)
                if (!call) broken("a rule holding a nil call");
        }
    }
    fire(expanded, supplementals);
}

// A supplemental's value, read in its plain nested form (bounded by the
// parser's nesting limit): protobuf writes as many bytes for its message as the
// value says, and the message reads back to an equal value.
inline void convert(const tkp::TKPValue& message) {
    const TKPValueRef value = TKPValue::fromMessage(message);
    if (!value) broken("a converted value that is nil");
    const tkp::TKPValue written = value->toMessage();
    if (value->serializedSize() != written.ByteSizeLong())
        broken("a value whose serialised length differs from protobuf's");
    if (!TKPValue::fromMessage(written)->isEqualToValue(*value)) broken("a value that changed on its way back");
}

inline void supplemented(const tkp::TKPSupplementedResource& message, LastLine& lines) {
    if (message.has_resource()) expand(message.resource(), lines, &message.supplemental());
    for (const auto& supplemental : message.supplemental()) {
        if (supplemental.has_value()) convert(supplemental.value());
        const auto& experiment = supplemental.experiment_supplemental();
        for (const auto& value : experiment.value_to_push()) convert(value);
        for (const auto& value : experiment.value_to_clear()) convert(value);
    }
}

inline void container(const uint8_t* data, std::size_t size) {
    CountingScope scope;
    LastLine& lines = scope.lastLine();
    {
        tkp::TKPSupplementedResource message;
        if (TKPParse(message, data, size)) supplemented(message, lines);
    }
    {
        tkp::TKPResourceWithMetadata message;
        if (TKPParse(message, data, size)) {
            if (message.has_resource()) expand(message.resource(), lines);
            if (message.has_supplemented_resource()) supplemented(message.supplemented_resource(), lines);
        }
    }
    {
        tkp::TKPResource message;
        if (TKPParse(message, data, size)) expand(message, lines);
    }
}

}  // namespace tk_fuzz
