/*
 * Checks how script, style sheet and image references are found in HTML and CSS bytes, and how
 * their ranges are replaced in the text. The table tests pass a finder's result to describe, which
 * turns it into comparable rows; the HTML tables also pass it to rewrite, which shows that the
 * bytes around each range stay as they were. Ranges are byte offsets into the text that was
 * searched, so the finder, describe and rewrite must be given the same bytes. The last tests cover
 * which addresses are worth fetching and which replacements are left out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebReferences/WebReferenceFinder.h"

namespace {

// Comparable form of a WebReference, without its location. Two images with the same address give
// equal rows, so it takes the rewritten text, with F0 in one place and F1 in the other, to prove
// that both places were found.
struct Found {
    std::int32_t type;
    std::string raw;  // the bytes at the reference's range
    std::string url;  // what is fetched
};

// Every reference found, with the bytes its range covers.
std::vector<Found> describe(std::string_view text, const std::vector<WebReference>& references) {
    std::vector<Found> found;
    for (const WebReference& reference : references) {
        // Checked before the cut, because substr shortens a range that runs past the end without
        // saying so. A location past the end would make it throw.
        EXPECT_LE(reference.location + reference.length, text.size());
        found.push_back(
            {reference.type, std::string(text.substr(reference.location, reference.length)), reference.url});
    }
    return found;
}

// Each reference replaced by "F" and its index, as the downloader names files.
std::string rewrite(std::string_view text, const std::vector<WebReference>& references) {
    std::vector<WebReferenceReplacement> replacements;
    for (std::size_t i = 0; i < references.size(); ++i) {
        // The index follows the order of finding, so an expected text with F0, F1 and F2 also pins
        // the order in which the references are returned.
        replacements.push_back({references[i].location, references[i].length, "F" + std::to_string(i)});
    }
    return WebReferencesReplace(text, replacements);
}

// Kept in the namespace of Found, where argument-dependent lookup finds it when two vectors of
// rows are compared.
bool operator==(const Found& a, const Found& b) { return a.type == b.type && a.raw == b.raw && a.url == b.url; }

// GoogleTest picks this up by the same lookup, so a failed comparison prints readable rows instead
// of the raw bytes of the struct.
void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.type << " raw=" << f.raw << " url=" << f.url << "}"; }

constexpr std::int32_t kJs = WebReferenceTypeScript;
constexpr std::int32_t kCss = WebReferenceTypeStyleSheet;
constexpr std::int32_t kImg = WebReferenceTypeImage;

// One page with the rows and the text it must give. Where nothing is expected, rewritten must
// equal html.
struct HtmlRow {
    const char* name;
    std::string html;
    std::vector<Found> expected;
    std::string rewritten;
};

TEST(WebReferencesHtml, FindsEachReferenceAndRewritesExactlyItsBytes) {
    // Three cases are easy to break. The rel value is split at blanks and compared without case,
    // so "alternate  StyleSheet" counts and "stylesheets" does not. An image with src="" yields a
    // range of length zero between the quotes, where F1 is inserted, while a bare src has no value
    // to replace and yields nothing. An unquoted value ends at the blank or at the closing
    // bracket, so alt=x survives.
    const std::vector<HtmlRow> rows = {
        {"double quotes",
         R"(<script src="a.js"></script><link rel="stylesheet" href="a.css"><img src="a.png">)",
         {{kJs, "a.js", "a.js"}, {kCss, "a.css", "a.css"}, {kImg, "a.png", "a.png"}},
         R"(<script src="F0"></script><link rel="stylesheet" href="F1"><img src="F2">)"},
        // Single-quoted values are found on purpose: the engine reads them as any other.
        {"single quotes",
         R"(<script src='a.js'></script><link rel='stylesheet' href='a.css'><img src='a.png'>)",
         {{kJs, "a.js", "a.js"}, {kCss, "a.css", "a.css"}, {kImg, "a.png", "a.png"}},
         R"(<script src='F0'></script><link rel='stylesheet' href='F1'><img src='F2'>)"},
        {"no quotes",
         R"(<script src=a.js></script><link rel=stylesheet href=a.css><img src=a.png alt=x>)",
         {{kJs, "a.js", "a.js"}, {kCss, "a.css", "a.css"}, {kImg, "a.png", "a.png"}},
         R"(<script src=F0></script><link rel=stylesheet href=F1><img src=F2 alt=x>)"},
        {"upper case",
         R"(<SCRIPT SRC="a.js"></SCRIPT><LINK REL="STYLESHEET" HREF="a.css"><IMG SRC="a.png">)",
         {{kJs, "a.js", "a.js"}, {kCss, "a.css", "a.css"}, {kImg, "a.png", "a.png"}},
         R"(<SCRIPT SRC="F0"></SCRIPT><LINK REL="STYLESHEET" HREF="F1"><IMG SRC="F2">)"},
        {"href before rel",
         R"(<link href="a.css" rel="stylesheet">)",
         {{kCss, "a.css", "a.css"}},
         R"(<link href="F0" rel="stylesheet">)"},
        // Another attribute after href keeps its value: only the address is replaced.
        {"href followed by type",
         R"(<link rel="stylesheet" href="a.css" type="text/css">)",
         {{kCss, "a.css", "a.css"}},
         R"(<link rel="stylesheet" href="F0" type="text/css">)"},
        {"rel as a token list",
         R"(<link rel="alternate  StyleSheet" href="b.css"><link rel="icon" href="i.png">)",
         {{kCss, "b.css", "b.css"}},
         R"(<link rel="alternate  StyleSheet" href="F0"><link rel="icon" href="i.png">)"},
        {"no stylesheet token",
         R"(<link rel="stylesheets" href="a.css"><link href="b.css">)",
         {},
         R"(<link rel="stylesheets" href="a.css"><link href="b.css">)"},
        // The tilde is kept as written; the downloader turns it into "..".
        {"tilde",
         R"(<img src="~/assets/img/logo.png">)",
         {{kImg, "~/assets/img/logo.png", "~/assets/img/logo.png"}},
         R"(<img src="F0">)"},
        // The engine fetches the decoded value; the raw text is what is replaced.
        {"entity",
         R"(<img src="route.png?from=OSL&amp;to=LHR">)",
         {{kImg, "route.png?from=OSL&amp;to=LHR", "route.png?from=OSL&to=LHR"}},
         R"(<img src="F0">)"},
        {"comment",
         R"(<!-- <img src="old.png"> --><img src="new.png">)",
         {{kImg, "new.png", "new.png"}},
         R"(<!-- <img src="old.png"> --><img src="F0">)"},
        // Text inside a script or style element is no markup.
        {"script and style text",
         "<script>document.write('<script src=\"x.js\"></' + 'script><img src=\"y.png\">');</script>"
         "<style>/* <img src=\"z.png\"> */</style><script src=\"real.js\"></script>",
         {{kJs, "real.js", "real.js"}},
         "<script>document.write('<script src=\"x.js\"></' + 'script><img src=\"y.png\">');</script>"
         "<style>/* <img src=\"z.png\"> */</style><script src=\"F0\"></script>"},
        // Found as any other; WebReferenceIsFetchable tells the downloader to leave them.
        {"data, empty and fragment",
         R"(<img src="data:image/png;base64,AAAA"><img src=""><img src="#x"><img src>)",
         {{kImg, "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"}, {kImg, "", ""}, {kImg, "#x", "#x"}},
         R"(<img src="F0"><img src="F1"><img src="F2"><img src>)"},
        {"repeated url",
         R"(<img src="logo.png"><p>x</p><img src="logo.png">)",
         {{kImg, "logo.png", "logo.png"}, {kImg, "logo.png", "logo.png"}},
         R"(<img src="F0"><p>x</p><img src="F1">)"},
        {"svg is another namespace",
         R"(<svg><script href="s.js"></script><image href="i.png"/></svg><img src=a>)",
         {{kImg, "a", "a"}},
         R"(<svg><script href="s.js"></script><image href="i.png"/></svg><img src=F0>)"},
        {"multi-byte text before",
         "<p>Ødegård – ✈</p><img src=\"a.png\">",
         {{kImg, "a.png", "a.png"}},
         "<p>Ødegård – ✈</p><img src=\"F0\">"},
    };
    for (const HtmlRow& row : rows) {
        // The checks below do not stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(row.name);
        WebPageReferences found = WebReferencesFindInHtml(row.html);
        EXPECT_EQ(describe(row.html, found.references), row.expected);
        EXPECT_EQ(rewrite(row.html, found.references), row.rewritten);
        // No row holds a base element, so a base reported here would have been made up from
        // something else.
        EXPECT_FALSE(found.base.has_value());
    }
}

// The first base has only a target and is passed over, the second is taken, and the third is
// ignored because one with an address came before it.
TEST(WebReferencesHtml, FindsTheFirstBaseWithAnAddress) {
    const std::string html = R"(<head><base target="_top"><base href="https://cdn.example/x/"><base href="other/">)"
                             R"(<link rel=stylesheet href="s.css"></head>)";
    WebPageReferences found = WebReferencesFindInHtml(html);
    // Ends the test here if there is no base, since the lines below dereference the optional.
    ASSERT_TRUE(found.base.has_value());
    EXPECT_EQ(html.substr(found.base->location, found.base->length), "https://cdn.example/x/");
    EXPECT_EQ(found.base->url, "https://cdn.example/x/");
    // The base comes back apart from the references, and s.css is reported as written, not joined
    // with the base address.
    EXPECT_EQ(describe(html, found.references), (std::vector<Found>{{kCss, "s.css", "s.css"}}));
    // The base carries a range of the same kind as a reference, so the same function can replace
    // it. The other two base elements must stay untouched.
    EXPECT_EQ(WebReferencesReplace(html, {{found.base->location, found.base->length, "./"}}),
              R"(<head><base target="_top"><base href="./"><base href="other/">)"
              R"(<link rel=stylesheet href="s.css"></head>)");
}

TEST(WebReferencesHtml, KeepsBytesThatAreNotUtf8OutsideTheReferences) {
    // A Latin-1 page: "é" and "ø" are single bytes that are no UTF-8.
    const std::string html = "<p>caf\xE9 \xF8</p><img src=\"a.png\" alt=\"\xE9\"><script src='b.js'></script>\xFF";
    // Ranges must count the bytes of the page as given. If each stray byte were first turned into
    // the three-byte replacement character and the ranges taken from that text, the two before the
    // image would move its range by four bytes.
    WebPageReferences found = WebReferencesFindInHtml(html);
    EXPECT_EQ(describe(html, found.references), (std::vector<Found>{{kImg, "a.png", "a.png"}, {kJs, "b.js", "b.js"}}));
    EXPECT_EQ(rewrite(html, found.references),
              "<p>caf\xE9 \xF8</p><img src=\"F0\" alt=\"\xE9\"><script src='F1'></script>\xFF");
}

TEST(WebReferencesHtml, FindsNothingInAUtf16PageOrInBytesThatAreNoPage) {
    // The length is passed because a string made from the literal alone would end at its first
    // zero byte. In both byte orders a zero byte follows the opening bracket, so no tag starts
    // there.
    const std::string bigEndian("\xFE\xFF\0<\0i\0m\0g\0 \0s\0r\0c\0=\0a\0>", 22);
    const std::string littleEndian("\xFF\xFE<\0i\0m\0g\0 \0s\0r\0c\0=\0a\0>\0", 22);
    const std::string garbage("\0\x01<img\0src=\"\x80\x81\xC3\">\xC3", 16);
    // The last two inputs are an empty page and a tag that the end of the text cuts off. Neither
    // may yield a reference.
    for (const std::string& bytes : {bigEndian, littleEndian, std::string(), std::string("<img src=\"unclosed")}) {
        EXPECT_TRUE(WebReferencesFindInHtml(bytes).references.empty());
    }
    // Garbage may yield references; each must lie inside the bytes.
    for (const WebReference& reference : WebReferencesFindInHtml(garbage).references) {
        EXPECT_LE(reference.location + reference.length, garbage.size());
    }
}

// A hundred thousand unclosed elements: parsed without keeping a parse error per
// element (each with a copy of the open elements, which ran out of memory),
// walked and freed without recursing once per level.
TEST(WebReferencesHtml, ParsesAndFreesDeeplyNestedElementsWithoutRecursing) {
    std::string html = "<!DOCTYPE html><body>";
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) {
        html += "<span>";
    }
    // The image lies below all the open spans, so a walk that stopped at some depth would miss it.
    // Its address starts at byte 600031: 21 for the doctype and body, 600000 for the spans and 10
    // for the start of the tag.
    html += "<img src=\"deep.png\">";
    WebPageReferences found = WebReferencesFindInHtml(html);
    EXPECT_EQ(describe(html, found.references), (std::vector<Found>{{kImg, "deep.png", "deep.png"}}));
}

// The quotes lie outside the range, so raw and url are equal in each row and a replacement keeps
// the quoting of the sheet.
TEST(WebReferencesCss, FindsBackgroundImagesAsWritten) {
    struct Row {
        const char* name;
        std::string css;
        std::vector<Found> expected;
    };
    // The property name and url match in any case, and a blank may stand before the colon, as in
    // the second of the two rules. One is required after it.
    const std::vector<Row> rows = {
        {"double quotes", R"(.a { background-image: url("../img/a.png"); })", {{kImg, "../img/a.png", "../img/a.png"}}},
        {"single quotes",
         R"(.a { background: url('../img/b.png') no-repeat; })",
         {{kImg, "../img/b.png", "../img/b.png"}}},
        {"no quotes, any case", R"(.a { BACKGROUND: URL(c.png) })", {{kImg, "c.png", "c.png"}}},
        {"two rules",
         ".a{background: url(a.png)}\n.b{background-image : url(\"b.png\")}",
         {{kImg, "a.png", "a.png"}, {kImg, "b.png", "b.png"}}},
        // What the expression does not see.
        {"no blank after the colon", R"(.a { background:url(a.png) })", {}},
        {"import and fonts", R"(@import url("x.css"); @font-face { src: url(f.woff); })", {}},
        {"latin-1 bytes before", "/* caf\xE9 */ .a { background: url(a.png) }", {{kImg, "a.png", "a.png"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<WebReference> found = WebReferencesFindInCss(row.css);
        EXPECT_EQ(describe(row.css, found), row.expected);
    }
    // The Latin-1 byte before the rule must count as one byte, or F0 would land beside the
    // address.
    const std::string sheet = "/* caf\xE9 */ .a { background: url('a.png') }";
    EXPECT_EQ(rewrite(sheet, WebReferencesFindInCss(sheet)), "/* caf\xE9 */ .a { background: url('F0') }");
}

TEST(WebReferences, FetchableReferences) {
    struct Row {
        const char* url;
        bool fetchable;
    };
    // Blanks at the front and the case of the scheme do not matter, so " DATA:" is refused like
    // "data:". A tab inside the scheme is ignored too, which makes "java\tscript:" the same as
    // "javascript:". A fragment alone points into the page itself and is refused, while
    // "a.png#frag" still names a file.
    const std::vector<Row> rows = {
        {"a.png", true},
        {"../img/a.png", true},
        {"https://pictures.example/a.png", true},
        {"//cdn.example/a.js", true},
        {"a.png#frag", true},
        {"", false},
        {"   ", false},
        {"#x", false},
        {"data:image/png;base64,AAAA", false},
        {" DATA:text/css,", false},
        {"javascript:void(0)", false},
        {"java\tscript:alert(1)", false},
        {"about:blank", false},
        {"blob:https://x/1", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WebReferenceIsFetchable(row.url), row.fetchable) << row.url;
    }
}

TEST(WebReferences, ReplaceAppliesInOrderAndSkipsWhatDoesNotFit) {
    // Sorted by location, the list runs 1, 6, 7, 9, 10. Bytes 1 and 2 go, 6 and 7 become "xyz",
    // the one at 7 is dropped because 7 is already replaced, and the one at 9 because 9 + 5 is
    // past 10. Location 10 with length 0 still fits and appends, which gives 0, 345, xyz, 89, end.
    const std::string text = "0123456789";
    // Out of order, one past the end, one overlapping the one before it.
    EXPECT_EQ(WebReferencesReplace(text, {{6, 2, "xyz"}, {1, 2, ""}, {9, 5, "!"}, {7, 1, "?"}, {10, 0, "end"}}),
              "0345xyz89end");
    EXPECT_EQ(WebReferencesReplace(text, {}), text);
}

}  // namespace
