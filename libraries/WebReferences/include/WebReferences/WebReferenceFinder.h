// The references of a saved web page and of its style sheets, found and
// rewritten over raw bytes. Every position is a byte range of the text it was
// found in, so a rewrite touches those bytes and nothing else: a page in
// another encoding than UTF-8 (a Latin-1 page) keeps every other byte as it
// came. The functions read untrusted bytes: they never read past the end,
// never recurse over the document's depth and never fail, whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kind of file a reference names; the values are those of the web
// resources' types.
enum : std::int32_t {
    WebReferenceTypeScript = 1,
    WebReferenceTypeStyleSheet = 2,
    WebReferenceTypeImage = 3,
};

struct WebReference {
    std::int32_t type = 0;
    // The bytes of the reference as written in the text: an attribute's value
    // between its quotes (or the bare value), or the address inside "url(...)".
    std::size_t location = 0;
    std::size_t length = 0;
    // What the engine fetches: the attribute's value with its character
    // references decoded ("?a=1&amp;b=2" gives "?a=1&b=2"); in CSS the text as
    // written.
    std::string url;

    friend bool operator==(const WebReference&, const WebReference&) = default;
};

struct WebPageReferences {
    // Scripts, style sheets and images, in the order of their locations.
    std::vector<WebReference> references;
    // The page's base address: the href of its first <base> element that has
    // one (type 0), against which the engine resolves every other reference.
    std::optional<WebReference> base;
};

// The references of an HTML page, by the HTML5 parsing rules:
// - <script src>, <link href> whose rel holds the token "stylesheet" (tokens
//   compared without case), and <img src>, in the HTML namespace, with their
//   attribute written in any quoting or none and tags in any case;
// - text inside comments, scripts and style elements is no reference, as the
//   engine reads none there;
// - a page that begins with a UTF-16 byte-order mark has none: its bytes are
//   kept as they are.
// Bytes that are not valid UTF-8 are read as replacement characters; the
// positions stay byte positions of the given text.
WebPageReferences WebReferencesFindInHtml(std::string_view html);

// The background images of a style sheet: each match of the case-insensitive
// expression background.*?: url\("?'?(.*?)"?'?\) gives its group as an image
// reference. Nothing else is found: not @import, fonts, url() outside a
// background property, nor "background:url(" without a blank after the colon.
// The bytes are read as ISO Latin 1, so any bytes are searched and every
// position is a byte position.
std::vector<WebReference> WebReferencesFindInCss(std::string_view css);

// Whether a reference names a file to fetch and save: an empty reference, one
// that is only a fragment ("#x") and the schemes data:, javascript:, about: and
// blob: do not (their text is the content, or no file at all).
bool WebReferenceIsFetchable(std::string_view url);

struct WebReferenceReplacement {
    std::size_t location = 0;
    std::size_t length = 0;
    std::string text;
};

// The text with each range replaced by its text, the others bytes unchanged.
// The replacements may come in any order; they are applied by location, and
// one that reaches past the text's end or overlaps the one before it is
// skipped.
std::string WebReferencesReplace(std::string_view text, std::vector<WebReferenceReplacement> replacements);
