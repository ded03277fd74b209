#include "WebReferences/WebReferenceFinder.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Foundation/NSArray.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTextCheckingResult.h"

namespace {

// Every block gumbo takes goes through this list, so that the whole tree is
// freed by walking the list instead of by gumbo's own freeing, which recurses
// once per level of the document and would exhaust the stack on a page of
// deeply nested elements.
struct alignas(16) WebReferenceBlock {
    WebReferenceBlock* previous;
    WebReferenceBlock* next;
};

class WebReferenceParseMemory {
public:
    WebReferenceParseMemory() { head_.previous = head_.next = &head_; }
    ~WebReferenceParseMemory() {
        for (WebReferenceBlock* block = head_.next; block != &head_;) {
            WebReferenceBlock* next = block->next;
            std::free(block);
            block = next;
        }
    }
    WebReferenceParseMemory(const WebReferenceParseMemory&) = delete;
    WebReferenceParseMemory& operator=(const WebReferenceParseMemory&) = delete;

    static void* allocate(void* userdata, size_t size) {
        auto* memory = static_cast<WebReferenceParseMemory*>(userdata);
        auto* block = static_cast<WebReferenceBlock*>(std::malloc(sizeof(WebReferenceBlock) + size));
        if (block == nullptr) {
            // gumbo does not check its allocations, and no exception may
            // cross its C code.
            std::abort();
        }
        block->previous = &memory->head_;
        block->next = memory->head_.next;
        memory->head_.next->previous = block;
        memory->head_.next = block;
        return block + 1;
    }
    static void deallocate(void*, void* pointer) {
        if (pointer == nullptr) {
            return;
        }
        WebReferenceBlock* block = static_cast<WebReferenceBlock*>(pointer) - 1;
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
    }

private:
    WebReferenceBlock head_;
};

bool webReferenceIsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char webReferenceLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool webReferenceEqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return webReferenceLower(x) == y; });
}

// rel is a set of tokens separated by white space, compared without case:
// "alternate stylesheet" and "StyleSheet" name a style sheet.
bool webReferenceRelNamesStyleSheet(std::string_view rel) {
    std::size_t i = 0;
    while (i < rel.size()) {
        while (i < rel.size() && webReferenceIsHtmlSpace(rel[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < rel.size() && !webReferenceIsHtmlSpace(rel[end])) {
            ++end;
        }
        if (end > i && webReferenceEqualsIgnoringCase(rel.substr(i, end - i), "stylesheet")) {
            return true;
        }
        i = end;
    }
    return false;
}

// The attribute's value as a reference: the range of its text in the source
// without the quotes, and its decoded value. None for an attribute without a
// value or one that the parser made rather than read.
std::optional<WebReference> webReferenceFromAttribute(const GumboAttribute* attribute, std::int32_t type,
                                                      std::string_view source) {
    // An attribute written without a value ("<img src>") has its name as its
    // original text.
    if (attribute == nullptr || attribute->original_value.data == nullptr || attribute->original_value.length == 0 ||
        attribute->original_value.data == attribute->original_name.data) {
        return std::nullopt;
    }
    const char* begin = attribute->original_value.data;
    std::size_t length = attribute->original_value.length;
    if (begin < source.data() || begin > source.data() + source.size() ||
        length > static_cast<std::size_t>(source.data() + source.size() - begin)) {
        return std::nullopt;
    }
    std::size_t location = static_cast<std::size_t>(begin - source.data());
    char first = begin[0];
    if (first == '"' || first == '\'') {
        if (length < 2 || begin[length - 1] != first) {
            return std::nullopt;
        }
        location += 1;
        length -= 2;
    }
    WebReference reference;
    reference.type = type;
    reference.location = location;
    reference.length = length;
    reference.url = attribute->value != nullptr ? attribute->value : "";
    return reference;
}

void webReferenceVisitElement(const GumboElement& element, std::string_view source, WebPageReferences& found) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return;
    }
    std::optional<WebReference> reference;
    switch (element.tag) {
        case GUMBO_TAG_SCRIPT:
            reference = webReferenceFromAttribute(gumbo_get_attribute(&element.attributes, "src"),
                                                  WebReferenceTypeScript, source);
            break;
        case GUMBO_TAG_IMG:
            reference = webReferenceFromAttribute(gumbo_get_attribute(&element.attributes, "src"),
                                                  WebReferenceTypeImage, source);
            break;
        case GUMBO_TAG_LINK: {
            const GumboAttribute* rel = gumbo_get_attribute(&element.attributes, "rel");
            if (rel != nullptr && rel->value != nullptr && webReferenceRelNamesStyleSheet(rel->value)) {
                reference = webReferenceFromAttribute(gumbo_get_attribute(&element.attributes, "href"),
                                                      WebReferenceTypeStyleSheet, source);
            }
            break;
        }
        case GUMBO_TAG_BASE:
            if (!found.base) {
                found.base = webReferenceFromAttribute(gumbo_get_attribute(&element.attributes, "href"), 0, source);
            }
            break;
        default:
            break;
    }
    if (reference) {
        found.references.push_back(std::move(*reference));
    }
}

}  // namespace

WebPageReferences WebReferencesFindInHtml(std::string_view html) {
    WebPageReferences found;
    if (html.size() >= 2 && ((html[0] == '\xFE' && html[1] == '\xFF') || (html[0] == '\xFF' && html[1] == '\xFE'))) {
        return found;
    }
    WebReferenceParseMemory memory;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &WebReferenceParseMemory::allocate;
    options.deallocator = &WebReferenceParseMemory::deallocate;
    options.userdata = &memory;
    // gumbo keeps each parse error with a copy of the stack of open elements:
    // a page of many unclosed elements would take memory by the square of
    // their number. The errors are of no use here.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (output == nullptr) {
        return found;
    }
    // Depth first with a stack of its own: a document may nest elements as
    // deep as it likes. The tree is freed with `memory`, not gumbo_destroy_output.
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            webReferenceVisitElement(node->v.element, html, found);
            children = &node->v.element.children;
        }
        if (children != nullptr) {
            for (unsigned int i = children->length; i > 0; --i) {
                pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
    }
    // An element the parser copies (a reopened element) carries the same
    // source text; each range is reported once.
    std::stable_sort(found.references.begin(), found.references.end(),
                     [](const WebReference& a, const WebReference& b) { return a.location < b.location; });
    found.references.erase(
        std::unique(found.references.begin(), found.references.end(),
                    [](const WebReference& a, const WebReference& b) { return a.location == b.location; }),
        found.references.end());
    return found;
}

std::vector<WebReference> WebReferencesFindInCss(std::string_view css) {
    std::vector<WebReference> found;
    static const std::shared_ptr<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(
        R"re(background.*?: url\("?'?(.*?)"?'?\))re", NSRegularExpressionCaseInsensitive, nullptr);
    std::shared_ptr<NSString> text = NSString::stringWithBytes(css.data(), css.size(), NSISOLatin1StringEncoding);
    if (expression == nullptr || text == nullptr) {
        return found;
    }
    // Latin 1 gives one UTF-16 unit per byte: the ranges are byte ranges.
    std::shared_ptr<NSArray> matches = expression->matchesInString(*text);
    for (std::size_t i = 0; i < matches->count(); ++i) {
        auto match = std::dynamic_pointer_cast<NSTextCheckingResult>(matches->objectAtIndex(i));
        if (match == nullptr || match->numberOfRanges() < 2) {
            continue;
        }
        NSRange range = match->rangeAtIndex(1);
        if (range.location == NSNotFound || range.location > css.size() || range.length > css.size() - range.location) {
            continue;
        }
        WebReference reference;
        reference.type = WebReferenceTypeImage;
        reference.location = range.location;
        reference.length = range.length;
        reference.url = std::string(css.substr(range.location, range.length));
        found.push_back(std::move(reference));
    }
    return found;
}

bool WebReferenceIsFetchable(std::string_view url) {
    // As the engine's URL parser reads it: without leading and trailing
    // controls and blanks, and without tabs and line breaks anywhere.
    std::string cleaned;
    for (char c : url) {
        if (c != '\t' && c != '\n' && c != '\r') {
            cleaned.push_back(c);
        }
    }
    auto isControlOrBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0;
    std::size_t end = cleaned.size();
    while (begin < end && isControlOrBlank(cleaned[begin])) {
        ++begin;
    }
    while (end > begin && isControlOrBlank(cleaned[end - 1])) {
        --end;
    }
    std::string_view text = std::string_view(cleaned).substr(begin, end - begin);
    if (text.empty() || text.front() == '#') {
        return false;
    }
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    std::string_view scheme = text.substr(0, colon);
    for (std::string_view unfetched : {"data", "javascript", "about", "blob"}) {
        if (webReferenceEqualsIgnoringCase(scheme, unfetched)) {
            return false;
        }
    }
    return true;
}

std::string WebReferencesReplace(std::string_view text, std::vector<WebReferenceReplacement> replacements) {
    std::stable_sort(
        replacements.begin(), replacements.end(),
        [](const WebReferenceReplacement& a, const WebReferenceReplacement& b) { return a.location < b.location; });
    std::string result;
    result.reserve(text.size());
    std::size_t cursor = 0;
    for (const WebReferenceReplacement& replacement : replacements) {
        if (replacement.location < cursor || replacement.location > text.size() ||
            replacement.length > text.size() - replacement.location) {
            continue;
        }
        result.append(text.substr(cursor, replacement.location - cursor));
        result.append(replacement.text);
        cursor = replacement.location + replacement.length;
    }
    result.append(text.substr(cursor));
    return result;
}
