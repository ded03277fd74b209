// Uniform resource locators. A URL is the text it was made from (a URI
// reference in the sense of RFC 3986) and, for a relative reference, the base
// URL it is relative to. Two URLs are equal when their texts are equal and
// their bases are equal: "b" relative to "http://a/" is not equal to "http://a/b".
#pragma once

#include <string>

#include "Foundation/NSObject.h"

class NSNumber;
class NSString;

class NSURL : public NSObject {
    struct Key {
        explicit Key() = default;
    };

public:
    // nil when text is empty or not a valid URI reference: characters outside
    // the URL character set (spaces, unescaped non-ASCII, '<', '"', ...), a
    // '%' not followed by two hexadecimal digits, a malformed scheme, host or
    // port (only digits, at most 65535).
    [[nodiscard]] static std::shared_ptr<NSURL> URLWithString(const std::string& text);
    // The reference text relative to base, resolved as RFC 3986 section 5
    // describes. Text with a scheme of its own is absolute and keeps no base.
    // An empty text stands for the base itself. A nil base means none.
    [[nodiscard]] static std::shared_ptr<NSURL> URLWithString(const std::string& text,
                                                              const std::shared_ptr<NSURL>& base);
    // The same for a string object; a nil string raises NSInvalidArgumentException.
    [[nodiscard]] static std::shared_ptr<NSURL> URLWithString(const std::shared_ptr<NSString>& text);
    [[nodiscard]] static std::shared_ptr<NSURL> URLWithString(const std::shared_ptr<NSString>& text,
                                                              const std::shared_ptr<NSURL>& base);

    // A "file" URL for a file system path. Characters that URLs do not allow
    // are percent-escaped. A relative path stays relative to the current
    // directory, which becomes the base. A directory URL ends in "/": without
    // isDirectory the file system is asked. An empty path raises
    // NSInvalidArgumentException.
    static std::shared_ptr<NSURL> fileURLWithPath(const std::string& path);
    static std::shared_ptr<NSURL> fileURLWithPath(const std::string& path, bool isDirectory);

    // Components, taken from the absolute URL. nil when the URL has none;
    // empty when present but empty ("http://a/?" has the query "").
    std::shared_ptr<NSString> scheme() const;
    // Percent-decoded; an IPv6 literal without its brackets.
    std::shared_ptr<NSString> host() const;
    std::shared_ptr<NSNumber> port() const;
    // Percent-decoded.
    std::shared_ptr<NSString> user() const;
    std::shared_ptr<NSString> password() const;
    // Percent-decoded, without a trailing "/" (except the root path "/").
    // nil when decoding does not give UTF-8 text, and for opaque URLs such as
    // "mailto:a@b" whose text after the scheme is no path.
    std::shared_ptr<NSString> path() const;
    // As written, still percent-escaped.
    std::shared_ptr<NSString> query() const;
    std::shared_ptr<NSString> fragment() const;

    // The resolved text, or the text itself when there is no base.
    std::shared_ptr<NSString> absoluteString() const;
    // The text the URL was made from.
    std::shared_ptr<NSString> relativeString() const;
    std::shared_ptr<NSURL> baseURL() const { return base_; }
    // This URL when it has no base, else a URL of the resolved text.
    std::shared_ptr<NSURL> absoluteURL() const;
    bool isFileURL() const;

    // The last component of path(): "c" for "/b/c/", "/" for "/".
    std::shared_ptr<NSString> lastPathComponent() const;
    // The text after the last "." of the last path component, or "".
    std::shared_ptr<NSString> pathExtension() const;
    // The URL with component appended to its path after one "/";
    // characters that paths do not allow are percent-escaped.
    std::shared_ptr<NSURL> URLByAppendingPathComponent(const std::string& component) const;
    // The URL with the last path component removed; the path keeps its
    // trailing "/". A root path stays as it is.
    std::shared_ptr<NSURL> URLByDeletingLastPathComponent() const;

    std::string className() const override { return "NSURL"; }
    // The text, followed by " -- " and the base's description when there is a base.
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    NSURL(Key, std::string relative, std::shared_ptr<NSURL> base, std::string absolute);

protected:
    bool equals(const NSObject& other) const override;

private:
    std::shared_ptr<NSURL> derived(const std::string& relative) const;

    std::string relative_;
    std::shared_ptr<NSURL> base_;
    std::string absolute_;
};
