/*
 * Searches a downloaded style sheet for images and hands each fetchable one on as a byte range
 * with its address. The downloader makes child resources from them, whose local names are later
 * spliced into those ranges.
 */
#include "HTTPClient/WebContent/Download/WebResource/CssResource.h"

#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"
#include "WebReferences/WebReferenceFinder.h"

std::vector<std::shared_ptr<WebResourcePositionInSource>> CssResource::findIncludedResourcesPositions() {
    std::vector<std::shared_ptr<WebResourcePositionInSource>> positions;
    if (downloadedData() == nullptr) {
        return positions;
    }
    std::string_view bytes = downloadedBytes();
    for (const WebReference& reference : WebReferencesFindInCss(bytes)) {
        if (WebReferenceIsFetchable(reference.url)) {
            // The range counts bytes of the data as downloaded, so it holds only until that data
            // is rewritten.
            positions.push_back(std::make_shared<WebResourcePositionInSource>(
                WebResourceTypeImg, NSMakeRange(reference.location, reference.length),
                NSString::stringWithBytes(reference.url.data(), reference.url.size(), NSISOLatin1StringEncoding)));
        }
    }
    return positions;
}
