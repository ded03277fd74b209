// What the container fuzz target does with one input; the TagKit tests replay
// the seed containers and every input that ever failed through the same
// function (tests/libraries/TagKit/TKContainerCorpusTests.cpp).
//
// The input is parsed as each of the three messages the tag manager reads
// (the server's supplemented resource, the disk cache's record, a bare
// resource), the way the tag manager parses them: a parse that fails leaves a
// partial message nobody uses. Every resource found is expanded, and every
// supplemental value converted from its plain nested form. The process ends on
// a broken promise: an expansion that raises anything but
// "InvalidResourceException", or raises without one of its error lines last,
// or logs such a line and still answers; a converted value whose serialised
// length differs from protobuf's, or that does not survive the way back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Foundation/NSException.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPFormat.h"
#include "TagKit/TKPValue.h"

namespace tk_fuzz {

[[noreturn]] inline void broken(const char* what, const std::string& line = "") {
    std::fprintf(stderr, "tag container fuzzing: %s%s%s\n", what, line.empty() ? "" : ": ", line.c_str());
    std::abort();
}

// Remembers the last line the tag manager logged and whether it was an error.
// Conversions inside an expansion (a macro's name from a function id, say)
// log errors of their own and go on with a default, so only the last line
// tells what ended an expansion.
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
    void note(bool error, const std::shared_ptr<NSString>& message) { isError = error, text = message->text(); }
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

// A resource either expands, or is rejected with "InvalidResourceException"
// right after one of the expansion's error lines.
inline void expand(const tkp::TKPResource& resource, LastLine& lines) {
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
    if (message.has_resource()) expand(message.resource(), lines);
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
