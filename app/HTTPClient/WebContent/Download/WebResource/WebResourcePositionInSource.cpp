/*
 * Keeps a reference's type and byte range as given, checking neither, and renders both as text
 * with WebResource's type names.
 */
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"

#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"

WebResourcePositionInSource::WebResourcePositionInSource(std::int32_t resourceType, NSRange matchRange)
    : resourceType_(resourceType), matchRange_(matchRange) {}

// A nil reference here leaves the same state as the two-argument constructor.
WebResourcePositionInSource::WebResourcePositionInSource(std::int32_t resourceType, NSRange matchRange,
                                                         std::shared_ptr<NSString> reference)
    : resourceType_(resourceType), matchRange_(matchRange), reference_(std::move(reference)) {}

std::shared_ptr<NSString> WebResourcePositionInSource::description() const {
    // %lu reads an unsigned long, so the casts keep the arguments matched to the format.
    auto range = NSString::stringWithFormat("{%lu, %lu}", static_cast<unsigned long>(matchRange_.location),
                                            static_cast<unsigned long>(matchRange_.length));
    // A type outside 0 to 3 prints as "invalid"; the decoded reference is not printed.
    return NSString::stringWithFormat("{POSITION: %@ %@}",
                                      NSString::stringWithText(WebResource::typeName(resourceType_)), range);
}
