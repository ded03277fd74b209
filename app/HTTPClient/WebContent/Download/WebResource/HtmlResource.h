// A saved page: its scripts, style sheets and images are found by the HTML5
// parsing rules (WebReferencesFindInHtml), not by searching its text, so that
// references in comments or script text are left alone and quoting, case and
// attribute order do not matter.
#pragma once

#include <optional>

#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

class HtmlResource : public WebResource {
public:
    HtmlResource() : WebResource(WebResourceTypeHtml) {}
    std::string className() const override { return "HtmlResource"; }

    // The references that name a file to fetch. Empty and fragment-only
    // references and the schemes data:, javascript:, about: and blob: are
    // neither fetched nor rewritten: an inline image stays inline. A page that
    // is not UTF-8 is still searched (its references are ASCII); one with a
    // UTF-16 byte-order mark has none and is saved as it came.
    std::vector<std::shared_ptr<WebResourcePositionInSource>> findIncludedResourcesPositions() override;
    // With a <base href>, the references resolve against it, as in the engine.
    std::shared_ptr<NSURL> baseUrlForIncludedResources() const override;
    // Besides the children, a <base href> becomes "./": the saved copy's local
    // names must resolve against its own folder, not the remote base.
    void replaceReferencesToResources(const std::vector<std::shared_ptr<WebResource>>& children) override;

private:
    std::optional<NSRange> baseRange_;
    std::shared_ptr<NSString> baseReference_;
};
