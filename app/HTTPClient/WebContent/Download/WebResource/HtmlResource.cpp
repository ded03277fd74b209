/*
 * Finds what a downloaded page refers to and remembers its base address for the two later steps.
 * The search must run first: resolving the children's addresses and rewriting the page both use
 * the base it stored.
 */
#include "HTTPClient/WebContent/Download/WebResource/HtmlResource.h"

#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"
#include "WebReferences/WebReferenceFinder.h"

std::vector<std::shared_ptr<WebResourcePositionInSource>> HtmlResource::findIncludedResourcesPositions() {
    std::vector<std::shared_ptr<WebResourcePositionInSource>> positions;
    // A repeated search must not keep the base of earlier data, also when there is no data now.
    baseRange_.reset();
    baseReference_ = nullptr;
    if (downloadedData() == nullptr) {
        return positions;
    }
    std::string_view bytes = downloadedBytes();
    WebPageReferences found = WebReferencesFindInHtml(bytes);
    for (const WebReference& reference : found.references) {
        if (!WebReferenceIsFetchable(reference.url)) {
            continue;
        }
        // The decoded value is UTF-8 (gumbo replaces invalid bytes).
        positions.push_back(std::make_shared<WebResourcePositionInSource>(
            reference.type, NSMakeRange(reference.location, reference.length),
            NSString::stringWithText(reference.url)));
    }
    if (found.base) {
        baseRange_ = NSMakeRange(found.base->location, found.base->length);
        baseReference_ = NSString::stringWithText(found.base->url);
    }
    return positions;
}

std::shared_ptr<NSURL> HtmlResource::baseUrlForIncludedResources() const {
    if (baseReference_ != nullptr && absoluteUrl() != nullptr) {
        // The base may itself be relative: "img/" in a page under "/a/" gives "/a/img/". If it
        // forms no URL, the page's own address serves instead.
        if (auto base = NSURL::URLWithString(baseReference_, absoluteUrl())) {
            return base;
        }
    }
    return absoluteUrl();
}

void HtmlResource::replaceReferencesToResources(const std::vector<std::shared_ptr<WebResource>>& children) {
    std::vector<ExtraReplacement> extra;
    if (baseRange_) {
        // The base goes into the same splice as the children, because all ranges refer to the
        // bytes before rewriting.
        extra.push_back({*baseRange_, "./"});
    }
    replaceReferences(children, extra);
}
