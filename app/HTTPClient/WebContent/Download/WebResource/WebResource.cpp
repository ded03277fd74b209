/*
 * Holds what the kinds of downloaded files share: creation by type, resolving an address, splicing
 * local names into the bytes, and descriptions for the log. The downloader creates a resource,
 * gives it an address and, after the download, its data. It then asks for the positions of
 * references, makes a child of each, and has the references replaced before the file is saved.
 * Positions are byte ranges of the data as downloaded, so the search comes before the replacement,
 * and the replacement runs once per search.
 */
#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

#include <algorithm>
#include <cctype>

#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/WebContent/Download/WebResource/CssResource.h"
#include "HTTPClient/WebContent/Download/WebResource/HtmlResource.h"
#include "HTTPClient/WebContent/Download/WebResource/ImgResource.h"
#include "HTTPClient/WebContent/Download/WebResource/JsResource.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"
#include "WebReferences/WebReferenceFinder.h"

std::shared_ptr<WebResource> WebResource::webResourceOfType(std::int32_t type) {
    switch (type) {
        case WebResourceTypeHtml:
            return std::make_shared<HtmlResource>();
        case WebResourceTypeJs:
            return std::make_shared<JsResource>();
        case WebResourceTypeCss:
            return std::make_shared<CssResource>();
        case WebResourceTypeImg:
            return std::make_shared<ImgResource>();
        default:
            // The downloader skips a reference whose type yields nil here.
            return nullptr;
    }
}

std::string WebResource::typeName(std::int32_t type) {
    switch (type) {
        case WebResourceTypeHtml:
            return "html";
        case WebResourceTypeJs:
            return "js";
        case WebResourceTypeCss:
            return "css";
        case WebResourceTypeImg:
            return "img";
        default:
            return "invalid";
    }
}

void WebResource::constructUrlFromUrlInSource(const std::shared_ptr<NSString>& urlInSource,
                                              const std::shared_ptr<NSURL>& parentUrl) {
    urlInSource_ = urlInSource;
    // The page itself comes with a nil parent; a child comes with its parent's base, so "b.css" in
    // a page under "/a/" becomes "/a/b.css". The result is nil when no URL can be formed, and
    // users of absoluteUrl check for that.
    absoluteUrl_ = urlInSource ? NSURL::URLWithString(urlInSource, parentUrl) : nullptr;
}

std::vector<std::shared_ptr<WebResourcePositionInSource>> WebResource::findIncludedResourcesPositions() {
    NSException::raise("Override", "Override");
}

void WebResource::replaceReferencesToResources(const std::vector<std::shared_ptr<WebResource>>& children) {
    replaceReferences(children, {});
}

// Byte ranges spliced in position order: every reference is rewritten, also
// one whose address is invalid or whose download is skipped or fails later.
void WebResource::replaceReferences(const std::vector<std::shared_ptr<WebResource>>& children,
                                    const std::vector<ExtraReplacement>& extra) {
    // Nil data stays nil rather than becoming an empty file: saving then reports a failure and
    // writes nothing.
    if (downloadedData_ == nullptr) {
        return;
    }
    std::vector<WebReferenceReplacement> replacements;
    for (const auto& child : children) {
        if (child == nullptr || child->positionInSource() == nullptr) {
            continue;
        }
        NSRange range = child->positionInSource()->matchRange();
        // The ranges are collected and handed over together, since each splice moves what follows
        // it. Putting a 36-byte name over 9 bytes at location 10 would shift a reference at 50 to
        // 77. A child without a file name leaves an empty reference.
        replacements.push_back(
            {range.location, range.length, child->filenameInCache() ? child->filenameInCache()->text() : ""});
    }
    for (const ExtraReplacement& replacement : extra) {
        replacements.push_back({replacement.range.location, replacement.range.length, replacement.text});
    }
    std::string rewritten = WebReferencesReplace(downloadedBytes(), std::move(replacements));
    // downloadedBytes is a view into the old data, so the new text is built completely before that
    // data is let go.
    downloadedData_ = NSData::dataWithString(rewritten);
}

// The view owns nothing and is valid only while the current data is held. Nil and zero-length data
// both give an empty view, so callers that must tell them apart test downloadedData.
std::string_view WebResource::downloadedBytes() const {
    if (downloadedData_ == nullptr) {
        return {};
    }
    return std::string_view(reinterpret_cast<const char*>(downloadedData_->bytes()), downloadedData_->length());
}

std::shared_ptr<NSString> WebResource::formatDataString() const {
    if (downloadedData_ == nullptr) {
        return NSString::stringWithText("NO DATA");
    }
    return NSString::stringWithFormat("data length %u", static_cast<unsigned>(downloadedData_->length()));
}

std::shared_ptr<NSString> WebResource::resourceDescription(const WebResource& resource) {
    std::string name = typeName(resource.type());
    // toupper is defined only for unsigned char values and EOF, hence the unsigned parameter.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return NSString::stringWithFormat("{%@ : %@ : %@ (%@)}", NSString::stringWithText(name), resource.urlInSource(),
                                      resource.absoluteUrl() ? resource.absoluteUrl()->absoluteString() : nullptr,
                                      resource.formatDataString());
}

// Follows the parents up to the page, which has none. An image named in a style sheet reads as IMG
// -> CSS -> HTML, which shows in the log how the file was reached.
std::shared_ptr<NSString> WebResource::fullDescription() const {
    std::string text = resourceDescription(*this)->text();
    for (auto ancestor = parent_; ancestor != nullptr; ancestor = ancestor->parent()) {
        text += " -> " + resourceDescription(*ancestor)->text();
    }
    return NSString::stringWithText(text);
}
