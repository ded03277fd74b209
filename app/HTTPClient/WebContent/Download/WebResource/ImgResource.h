// An image of a saved page: its bytes are kept exactly as they came.
#pragma once

#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

class ImgResource : public WebResource {
public:
    ImgResource() : WebResource(WebResourceTypeImg) {}
    std::string className() const override { return "ImgResource"; }

    std::vector<std::shared_ptr<WebResourcePositionInSource>> findIncludedResourcesPositions() override { return {}; }
    void replaceReferencesToResources(const std::vector<std::shared_ptr<WebResource>>&) override {}
};
