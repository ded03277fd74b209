// A script of a saved page: fetched and saved as it is; it names no file the
// page needs.
#pragma once

#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

class JsResource : public WebResource {
public:
    JsResource() : WebResource(WebResourceTypeJs) {}
    std::string className() const override { return "JsResource"; }

    std::vector<std::shared_ptr<WebResourcePositionInSource>> findIncludedResourcesPositions() override { return {}; }
};
