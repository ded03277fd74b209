#include "HTTPClient/WebContent/Download/WebPageDownloader.h"

#include <algorithm>

#include "DataObjects/ORBBinaryObject.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HTTPClient/ORBAPIClient.h"
#include "HTTPClient/WebContent/Download/WebPageDownloaderListener.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResource.h"
#include "HTTPClient/WebContent/Download/WebResource/WebResourcePositionInSource.h"
#include "Keychain/UUIDGenerator.h"

namespace {

void webPageDownloaderLog(const std::shared_ptr<NSString>& text) {
    NSLog(NSString::stringWithFormat("WEB_DEBUG:::%@", text)->text());
}

}  // namespace

void WebPageDownloader::downloadPage(const std::shared_ptr<NSString>& pageUrlString,
                                     const std::shared_ptr<NSString>& filePath,
                                     const std::shared_ptr<WebPageDownloaderListener>& listener) {
    if (isWorking_ || wasStopped_) {
        NSException::raise("InconsistentException", "WebPageDownloader is working");
    }
    isWorking_ = true;
    pageUrlString_ = pageUrlString ? pageUrlString->copy() : nullptr;
    listener_ = listener;
    pageFilePath_ = filePath ? filePath->copy() : NSString::string();
    pageDirectoryPath_ = pageFilePath_->stringByDeletingLastPathComponent();
    processesUrls_.clear();
    fileNames_.clear();

    auto page = WebResource::webResourceOfType(WebResourceTypeHtml);
    page->setFilenameInCache(pageFilePath_->lastPathComponent());
    page->constructUrlFromUrlInSource(pageUrlString_, nullptr);
    // A page address that is no URL would start nothing, so no download would
    // ever finish and the listener would wait for good: the page fails, on the
    // next pass of the main queue as any other answer. So does a file path
    // without a folder: every file would be written at the file system's root.
    if (!page->canBeDownloaded() || pageDirectoryPath_->text().empty()) {
        isWorking_ = false;
        wasStopped_ = true;
        std::weak_ptr<WebPageDownloaderListener> weakListener = listener_;
        auto url = pageUrlString_;
        auto self = std::static_pointer_cast<WebPageDownloader>(this->self());
        dispatch_async(dispatch_get_main_queue(), [self, weakListener, url] {
            if (auto heard = weakListener.lock()) {
                heard->webPageDownloaderPageDownloadFailed(url);
            }
        });
        return;
    }
    fileNames_[page->absoluteUrl()->absoluteString()->text()] = page->filenameInCache();
    downloadResource(page);
}

void WebPageDownloader::stopActivity() {
    if (isWorking_) {
        shouldBeStopped_ = true;
    }
}

void WebPageDownloader::downloadResource(const std::shared_ptr<WebResource>& resource) {
    if (!resource->canBeDownloaded()) {
        return;
    }
    const std::string address = resource->absoluteUrl()->absoluteString()->text();
    bool started = std::any_of(processesUrls_.begin(), processesUrls_.end(), [&](const std::shared_ptr<NSURL>& url) {
        return url->absoluteString()->text() == address;
    });
    if (started) {
        return;
    }
    ++startedResourceDownloads_;
    processesUrls_.push_back(resource->absoluteUrl());
    startResourceDownloading(resource);
}

void WebPageDownloader::startResourceDownloading(const std::shared_ptr<WebResource>& resource) {
    // The pending callbacks hold the downloader until they have run.
    auto self = std::static_pointer_cast<WebPageDownloader>(this->self());
    ORBAPIClient::sharedClient()->downloadHtmlDataAtPath(
        resource->absoluteUrl()->absoluteString()->text(),
        [self, resource](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
            auto binary = std::dynamic_pointer_cast<ORBBinaryObject>(result);
            resource->setDownloadedData(binary ? binary->data() : nullptr);
            resource->setDownloadError(nullptr);
            self->finishResourceDownloading(resource);
        },
        [self, resource](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
            resource->setDownloadedData(nullptr);
            resource->setDownloadError(error);
            self->finishResourceDownloading(resource);
        });
}

void WebPageDownloader::finishResourceDownloading(const std::shared_ptr<WebResource>& resource) {
    if (wasStopped_) {
        return;
    }
    if (shouldBeStopped_) {
        isWorking_ = false;
        shouldBeStopped_ = false;
        wasStopped_ = true;
        return;
    }
    ++finishedResourceDownloads_;
    if (resource->downloadError() == nullptr) {
        webPageDownloaderLog(NSString::stringWithFormat("Resource download succeed %@", resource));
        auto positions = resource->findIncludedResourcesPositions();
        auto children = createWebResourcesIncludedIn(resource, positions);
        sortWebResourcesByPosition(children);
        resource->replaceReferencesToResources(children);
        // The children are asked for before the file is written, so that the
        // write overlaps their round trips instead of delaying them.
        for (const auto& child : children) {
            downloadResource(child);
        }
        saveResource(resource);
    } else {
        webPageDownloaderLog(NSString::stringWithFormat("Resource download failed %@", resource));
    }
    if (startedResourceDownloads_ == finishedResourceDownloads_) {
        finish();
    }
}

void WebPageDownloader::finish() {
    isWorking_ = false;
    wasStopped_ = true;
    auto files = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(pageDirectoryPath_->text(), nullptr);
    webPageDownloaderLog(NSString::stringWithFormat("Page is downloaded. Files in %@: %@", pageDirectoryPath_, files));
    auto listener = listener_.lock();
    if (listener == nullptr) {
        return;
    }
    if (NSFileManager::defaultManager()->fileExistsAtPath(pageFilePath_->text())) {
        listener->webPageDownloaderPageIsDownloaded(pageUrlString_);
    } else {
        listener->webPageDownloaderPageDownloadFailed(pageUrlString_);
    }
}

std::vector<std::shared_ptr<WebResource>> WebPageDownloader::createWebResourcesIncludedIn(
    const std::shared_ptr<WebResource>& parent,
    const std::vector<std::shared_ptr<WebResourcePositionInSource>>& positions) {
    std::vector<std::shared_ptr<WebResource>> children;
    auto data = parent->downloadedData();
    for (const auto& position : positions) {
        auto child = WebResource::webResourceOfType(position->resourceType());
        if (child == nullptr) {
            continue;
        }
        auto reference = position->reference();
        if (reference == nullptr && data != nullptr) {
            NSRange range = position->matchRange();
            if (range.location <= data->length() && range.length <= data->length() - range.location) {
                reference =
                    NSString::stringWithBytes(data->bytes() + range.location, range.length, NSISOLatin1StringEncoding);
            }
        }
        child->setPositionInSource(position);
        child->setParent(parent);
        child->constructUrlFromUrlInSource(fixRelativeUrl(reference ? reference : NSString::string()),
                                           parent->baseUrlForIncludedResources());
        // One file per address: a repeated reference (twice in the page, or in
        // the page and a style sheet) is rewritten to the first one's name, and
        // only the first is fetched.
        std::shared_ptr<NSString> name;
        if (child->absoluteUrl() != nullptr) {
            auto& known = fileNames_[child->absoluteUrl()->absoluteString()->text()];
            if (known == nullptr) {
                known = UUIDGenerator::createUniversallyUniqueIdentifier();
            }
            name = known;
        } else {
            name = UUIDGenerator::createUniversallyUniqueIdentifier();
        }
        child->setFilenameInCache(name);
        children.push_back(child);
    }
    return children;
}

std::shared_ptr<NSString> WebPageDownloader::fixRelativeUrl(const std::shared_ptr<NSString>& reference) {
    if (reference != nullptr && !reference->text().empty() && reference->text()[0] == '~') {
        return NSString::stringWithFormat("..%@", NSString::stringWithText(reference->text().substr(1)));
    }
    return reference;
}

void WebPageDownloader::sortWebResourcesByPosition(std::vector<std::shared_ptr<WebResource>>& resources) {
    std::stable_sort(resources.begin(), resources.end(),
                     [](const std::shared_ptr<WebResource>& a, const std::shared_ptr<WebResource>& b) {
                         return a->positionInSource()->matchRange().location <
                                b->positionInSource()->matchRange().location;
                     });
}

void WebPageDownloader::saveResource(const std::shared_ptr<WebResource>& resource) {
    auto path = pageDirectoryPath_->text() + "/" + resource->filenameInCache()->text();
    std::shared_ptr<NSError> error;
    auto data = resource->downloadedData();
    // Written plainly, not atomically and flushed file by file: the files go
    // into the update's own work folder, which no reader sees until the cache
    // renames it into place as a whole, and a run that ends in the middle
    // leaves a folder that the next update deletes. Flushing each file (two
    // syncs, one after another on the main thread) made an update about twice
    // as slow as fetching and writing the same files elsewhere.
    if (data != nullptr && data->writeToFile(path, false, &error)) {
        webPageDownloaderLog(NSString::stringWithFormat("Resource save succeed %@", resource));
    } else {
        webPageDownloaderLog(NSString::stringWithFormat("Resource save failed %@ - %@", resource, error));
    }
}
