// A container's files: its disk cache in the Library folder, written and read
// in the background, and the default container the app may ship in its bundle
// (a serialized resource, a property list or a JSON text).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKLoadCallback.h"

class TKResourceStorage {
public:
    virtual ~TKResourceStorage() = default;

    // Reads the disk cache in the background; the callback's startLoad comes
    // from the background, onSuccess (with the record) or onFailure on the main queue.
    virtual void loadResourceFromDiskInBackground() = 0;
    // Replaces the disk cache with the record, in the background.
    virtual void saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata> record) = 0;
    // The bundle's default containers for an id; each logs and answers nil
    // when there is none or it cannot be used, and never raises.
    virtual std::shared_ptr<tkp::TKPResource> loadResourceFromContainerFile(
        const std::shared_ptr<NSString>& containerId) = 0;
    virtual std::shared_ptr<TKExpandedResource> loadExpandedResourceFromJsonFile(
        const std::shared_ptr<NSString>& containerId) = 0;
    virtual std::shared_ptr<TKExpandedResource> loadExpandedResourceFromPlistFile(
        const std::shared_ptr<NSString>& containerId) = 0;

    virtual std::shared_ptr<TKLoadCallback> loadCallback() const = 0;
    virtual void setLoadCallback(std::shared_ptr<TKLoadCallback> callback) = 0;
};

// The storage of one container id. Every file job of one container id (reads
// and saves of its cache, from any storage object of that id) runs on one
// serial queue, one after the other in the order they were asked for; a save
// writes a new file and renames it over the cache, so a reader, and a process
// that ends mid-save, finds the old record or the whole new one.
class TKResourceStorageImpl : public NSObject, public TKResourceStorage {
public:
    explicit TKResourceStorageImpl(std::shared_ptr<NSString> containerId);

    const std::shared_ptr<NSString>& containerId() const { return containerId_; }

    void loadResourceFromDiskInBackground() override;
    void saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata> record) override;
    // The same; resultBlock (when given) gets the outcome of the save as a
    // boolean NSNumber, on the main queue.
    void saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata> record,
                                        std::function<void(const id&)> resultBlock);

    // The read itself, on the calling thread: sends startLoad, then answers
    // the record (type) or a load failure code. Raises
    // "UnableToCreateDataDirectory" when the data folder cannot be made.
    std::shared_ptr<TKTypeOrFailure> loadResourceFromDisk();
    // The save itself, on the calling thread. A record that cannot be written
    // removes the cache file and answers false. Raises
    // "UnableToCreateDataDirectory" when the data folder cannot be made.
    bool saveResourceToDisk(const tkp::TKPResourceWithMetadata& record);

    std::shared_ptr<tkp::TKPResource> loadResourceFromContainerFile(
        const std::shared_ptr<NSString>& containerId) override;
    std::shared_ptr<TKExpandedResource> loadExpandedResourceFromJsonFile(
        const std::shared_ptr<NSString>& containerId) override;
    std::shared_ptr<TKExpandedResource> loadExpandedResourceFromPlistFile(
        const std::shared_ptr<NSString>& containerId) override;

    std::shared_ptr<TKLoadCallback> loadCallback() const override;
    void setLoadCallback(std::shared_ptr<TKLoadCallback> callback) override;

    // For tests: returns once every file job asked for so far, of every
    // container, has run (their results are then queued on the main queue).
    static void waitForFileJobsForTesting();

    // <data folder>/resource_<container id>. In the file name "%", "/" and
    // NUL of the id are written as %25, %2F and %00, so that every id names
    // one file inside the data folder.
    std::shared_ptr<NSString> resourceFilename();
    // <Library>/Application Support/TagKit/TagManager, made (with the folders
    // above it) when missing. Raises "UnableToCreateDataDirectory" (after an
    // error line) when it cannot be made.
    static std::shared_ptr<NSString> dataPath();
    static std::shared_ptr<NSBundle> mainBundle();

    std::string className() const override { return "TKResourceStorageImpl"; }

private:
    // A default container of the object form in the bundle file <id>.<type>,
    // read into an object by `read`.
    std::shared_ptr<TKExpandedResource> loadExpandedResourceFromObjectFile(
        const std::shared_ptr<NSString>& containerId, const std::string& type,
        const std::function<id(const std::string&)>& read);

    std::shared_ptr<NSString> containerId_;
    mutable std::mutex callbackLock_;
    std::shared_ptr<TKLoadCallback> loadCallback_;
};
