// libFuzzer target for the reference finder of saved web pages. The input is
// read both as a page and as a style sheet, copied into a buffer of its exact
// size so that any read past the end stops the fuzzer. Every reference found
// must lie inside the text, the references of a page come in the order of
// their locations without overlapping, and the rewrite that replaces each by a
// file name must change exactly those bytes: the text between the references
// comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebReferences/WebReferenceFinder.h"

namespace {

[[noreturn]] void webReferencesFuzzerFail(const char* what) {
    std::fprintf(stderr, "WebReferencesFuzzer: %s\n", what);
    std::abort();
}

void webReferencesFuzzerCheck(std::string_view text, std::vector<WebReference> references, bool ordered) {
    std::size_t end = 0;
    std::vector<WebReferenceReplacement> replacements;
    for (const WebReference& reference : references) {
        if (reference.location > text.size() || reference.length > text.size() - reference.location) {
            webReferencesFuzzerFail("a reference outside the text");
        }
        if (ordered && reference.location < end) {
            webReferencesFuzzerFail("references out of order or overlapping");
        }
        (void)WebReferenceIsFetchable(reference.url);
        if (reference.location >= end) {
            replacements.push_back({reference.location, reference.length, "F"});
            end = reference.location + reference.length;
        }
    }
    const std::string rewritten = WebReferencesReplace(text, replacements);
    // Walk both texts: the bytes between the replaced ranges must match.
    std::size_t source = 0;
    std::size_t target = 0;
    for (const WebReferenceReplacement& replacement : replacements) {
        const std::size_t kept = replacement.location - source;
        if (rewritten.compare(target, kept, text.substr(source, kept)) != 0 ||
            rewritten.compare(target + kept, 1, "F") != 0) {
            webReferencesFuzzerFail("the rewrite changed bytes outside the references");
        }
        source = replacement.location + replacement.length;
        target += kept + 1;
    }
    if (rewritten.substr(target) != text.substr(source)) {
        webReferencesFuzzerFail("the rewrite changed the text after the last reference");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    const std::string_view text(bytes.get(), size);

    WebPageReferences page = WebReferencesFindInHtml(text);
    if (page.base) {
        webReferencesFuzzerCheck(text, {*page.base}, true);
    }
    webReferencesFuzzerCheck(text, page.references, true);
    webReferencesFuzzerCheck(text, WebReferencesFindInCss(text), false);
    return 0;
}
