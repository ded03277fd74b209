// One file of a saved web page: the page itself, a script, a style sheet or an
// image. It knows the reference that named it in its parent, the address it is
// fetched from, the name of its file in the page's folder, and how to find and
// rewrite the references inside its own bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

class NSData;
class NSError;
class NSString;
class NSURL;
class WebResourcePositionInSource;

enum : std::int32_t {
    WebResourceTypeHtml = 0,
    WebResourceTypeJs = 1,
    WebResourceTypeCss = 2,
    WebResourceTypeImg = 3,
};

class WebResource : public NSObject {
public:
    explicit WebResource(std::int32_t type = -1) : type_(type) {}
    std::string className() const override { return "WebResource"; }

    // A new HtmlResource, JsResource, CssResource or ImgResource for the types
    // 0 to 3; nil for any other.
    static std::shared_ptr<WebResource> webResourceOfType(std::int32_t type);
    // "html", "js", "css", "img", or "invalid".
    static std::string typeName(std::int32_t type);

    std::int32_t type() const { return type_; }
    std::shared_ptr<NSString> urlInSource() const { return urlInSource_; }
    // nil when the reference is no valid URL.
    std::shared_ptr<NSURL> absoluteUrl() const { return absoluteUrl_; }
    std::shared_ptr<WebResource> parent() const { return parent_; }
    void setParent(const std::shared_ptr<WebResource>& parent) { parent_ = parent; }
    std::shared_ptr<NSString> filenameInCache() const { return filenameInCache_; }
    void setFilenameInCache(const std::shared_ptr<NSString>& name) { filenameInCache_ = name; }
    std::shared_ptr<WebResourcePositionInSource> positionInSource() const { return positionInSource_; }
    void setPositionInSource(const std::shared_ptr<WebResourcePositionInSource>& position) {
        positionInSource_ = position;
    }
    std::shared_ptr<NSData> downloadedData() const { return downloadedData_; }
    void setDownloadedData(const std::shared_ptr<NSData>& data) { downloadedData_ = data; }
    std::shared_ptr<NSError> downloadError() const { return downloadError_; }
    void setDownloadError(const std::shared_ptr<NSError>& error) { downloadError_ = error; }

    // The reference, and the address made from it relative to the parent's
    // (none for the page): an absolute reference stays as it is, text that is
    // no valid URL gives none.
    void constructUrlFromUrlInSource(const std::shared_ptr<NSString>& urlInSource,
                                     const std::shared_ptr<NSURL>& parentUrl);
    bool canBeDownloaded() const { return absoluteUrl_ != nullptr; }
    // The address that the references inside this resource are relative to.
    virtual std::shared_ptr<NSURL> baseUrlForIncludedResources() const { return absoluteUrl_; }

    // The references inside the downloaded bytes. Each subclass says how; the
    // base class raises "Override".
    virtual std::vector<std::shared_ptr<WebResourcePositionInSource>> findIncludedResourcesPositions();
    // Each child's reference replaced by its file name, every other byte kept.
    // The children come sorted by position.
    virtual void replaceReferencesToResources(const std::vector<std::shared_ptr<WebResource>>& children);

    // The resource's own description followed by " -> " and each ancestor's,
    // nearest first.
    std::shared_ptr<NSString> description() const override { return fullDescription(); }
    std::shared_ptr<NSString> fullDescription() const;
    // "{IMG : ../img/a.png : https://host/img/a.png (data length 120)}".
    static std::shared_ptr<NSString> resourceDescription(const WebResource& resource);
    // "data length %u", or "NO DATA".
    std::shared_ptr<NSString> formatDataString() const;

protected:
    // The downloaded bytes, empty when there are none.
    std::string_view downloadedBytes() const;
    struct ExtraReplacement {
        NSRange range;
        std::string text;
    };
    // The rewrite with further ranges of the resource's own.
    void replaceReferences(const std::vector<std::shared_ptr<WebResource>>& children,
                           const std::vector<ExtraReplacement>& extra);

private:
    std::int32_t type_;
    std::shared_ptr<NSString> urlInSource_;
    std::shared_ptr<NSURL> absoluteUrl_;
    std::shared_ptr<WebResource> parent_;
    std::shared_ptr<NSString> filenameInCache_;
    std::shared_ptr<WebResourcePositionInSource> positionInSource_;
    std::shared_ptr<NSData> downloadedData_;
    std::shared_ptr<NSError> downloadError_;
};
