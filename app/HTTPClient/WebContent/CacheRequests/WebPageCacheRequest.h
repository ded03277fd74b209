// What the page cache is asked for: which web page, fetched from which
// address, and stored where below the cache's folder. Subclasses name the
// page; this class holds the language and fills the addresses' placeholders.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"

class NSString;

class WebPageCacheRequest : public NSObject {
public:
    WebPageCacheRequest();
    std::string className() const override { return "WebPageCacheRequest"; }

    // "uk" from creation on.
    std::shared_ptr<NSString> languageId() const { return languageId_; }

    // The page's address, made from a template of the remote configuration;
    // nil when the configuration holds no template for the page. The base
    // class raises "Override".
    virtual std::shared_ptr<NSString> pageExternalUrl() const;
    // The page file's path below the cache's folder. The base class raises "Override".
    virtual std::shared_ptr<NSString> cachedPageRelativeFilePath() const;

    // The template with its first "[name]" (the name compared exactly) replaced
    // by the value; the template unchanged when no bracketed name equals the
    // name. The value goes in as it stands.
    std::shared_ptr<NSString> replacePlaceholder(std::string_view name, const std::shared_ptr<NSString>& value,
                                                 const std::shared_ptr<NSString>& source) const;

protected:
    // A value for an address: percent-escaped as UTF-8, everything but the
    // unreserved characters escaped; nil counts as empty.
    static std::shared_ptr<NSString> urlValue(const std::shared_ptr<NSString>& value);
    // A value for a folder name: "/", "\" and NUL become "_", so that server
    // data never names a folder outside its own; nil counts as empty.
    static std::shared_ptr<NSString> pathComponentValue(const std::shared_ptr<NSString>& value);

private:
    std::shared_ptr<NSString> languageId_;
};
