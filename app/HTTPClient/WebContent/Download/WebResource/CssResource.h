// A style sheet of a saved page: its background images are its references,
// relative to the sheet's own address.
#pragma once

#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

class CssResource : public WebResource {
public:
    CssResource() : WebResource(WebResourceTypeCss) {}
    std::string className() const override { return "CssResource"; }

    // The background images (WebReferencesFindInCss) that name a file to fetch.
    // The bytes are read as ISO Latin 1, so a sheet that is not UTF-8 is
    // searched and rewritten too instead of decoding to nothing.
    std::vector<std::shared_ptr<WebResourcePositionInSource>> findIncludedResourcesPositions() override;
};
