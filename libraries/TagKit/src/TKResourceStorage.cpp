/*
 * Keeps a container's resource in a cache file and reads the default containers shipped in the
 * main bundle. Cache reads and saves started in the background run on a serial queue chosen by
 * file name, so two storages of the same container do not overlap. A read ends in a record or a
 * failure code that is handed to the load callback; a save ends in a boolean for the optional
 * result block. The bundle readers work directly on the calling thread and return nil when
 * anything goes wrong.
 */
#include "TagKit/TKResourceStorage.h"

#include <map>
#include <mutex>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLCharacters.h"
#include "TKJSONValue.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKPFormat.h"
#include "TagKit/TKPreviewManager.h"
#include "TagKit/TKSerialization.h"
#include "TagKit/TKUtil.h"

namespace {

// "resource_" + the id, with "%", "/" and NUL escaped so that the name is
// one file name whatever the id holds.
std::string cacheFileName(const std::string& containerId) {
    // The length 3 is given because the NUL would otherwise end the string early. The id "a/b"
    // becomes "resource_a%2Fb"; "%" is escaped too, so the id "a%2Fb" becomes "resource_a%252Fb"
    // and gets a file of its own.
    static constexpr auto kFileNameCharacters = NSURLAllowedCharacters::allExcept(std::string_view("%/\0", 3));
    return "resource_" + NSURLPercentEncoded(containerId, kFileNameCharacters);
}

// The serial queue of one cache file: every read and save of one container's
// cache runs on it, one job after the other.
struct FileQueues {
    std::mutex lock;
    std::map<std::string, dispatch_queue_t> queues;
};
FileQueues& fileQueues() {
    // Allocated and never deleted, so the map is still there for jobs that run while the process
    // shuts down.
    static auto* queues = new FileQueues;
    return *queues;
}

// Creates the queue on first use and keeps it in the map from then on. Keying by file name rather
// than by storage object is what puts all jobs for one file in order.
dispatch_queue_t fileQueueFor(const std::string& fileName) {
    auto& all = fileQueues();
    std::lock_guard<std::mutex> guard(all.lock);
    auto& queue = all.queues[fileName];
    if (!queue) queue = dispatch_queue_create(("TKResourceStorage." + fileName).c_str(), DISPATCH_QUEUE_SERIAL);
    return queue;
}

std::shared_ptr<NSString> describe(const std::shared_ptr<NSError>& error) {
    return error ? error->description() : NSString::stringWithText("unknown error");
}

// The text of one message's bytes that did not parse, for log lines.
std::shared_ptr<NSString> malformed(std::size_t length) {
    return NSString::stringWithFormat(": malformed data of %lu bytes", static_cast<unsigned long>(length));
}

}  // namespace

// A nil id becomes the empty string, so the methods below can use containerId_ without a nil
// check.
TKResourceStorageImpl::TKResourceStorageImpl(std::shared_ptr<NSString> containerId)
    : containerId_(containerId ? NSString::stringWithText(containerId->text()) : NSString::string()) {}

std::shared_ptr<TKLoadCallback> TKResourceStorageImpl::loadCallback() const {
    std::lock_guard<std::mutex> guard(callbackLock_);
    return loadCallback_;
}

void TKResourceStorageImpl::setLoadCallback(std::shared_ptr<TKLoadCallback> callback) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    loadCallback_ = std::move(callback);
}

// Both blocks hold the storage, which lives until the result is delivered. The callback is fetched
// again for the result, so one set in the meantime gets the outcome although another may have seen
// startLoad; with no callback the outcome is dropped.
void TKResourceStorageImpl::loadResourceFromDiskInBackground() {
    auto self = std::static_pointer_cast<TKResourceStorageImpl>(this->self());
    TKAsyncUtil::invokeAsync(
        fileQueueFor(cacheFileName(containerId_->text())), [self]() -> id { return self->loadResourceFromDisk(); },
        [self](const id& result) {
            const auto outcome = as<TKTypeOrFailure>(result);
            const auto callback = self->loadCallback();
            if (!outcome || !callback) return;
            if (outcome->type()) {
                callback->onSuccess(outcome->type());
            } else {
                callback->onFailure(outcome->failure());
            }
        });
}

// Runs on the file's queue when started in the background, and so does the startLoad call. A
// previewed container and an absent file both give "not available"; a file that cannot be read,
// parsed or is incomplete gives an I/O error.
std::shared_ptr<TKTypeOrFailure> TKResourceStorageImpl::loadResourceFromDisk() {
    if (const auto callback = loadCallback()) callback->startLoad();
    // During a preview the cached copy is withheld, so that it does not take the place of the
    // previewed version.
    if (TKPreviewManager::instance()->isPreviewingContainer(containerId_)) {
        return TKTypeOrFailure::typeOrFailureWithFailure(kTKLoadFailureNotAvailable);
    }
    const auto path = resourceFilename()->text();
    if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        TKLog::debug(NSString::stringWithText("Resource not on disk"));
        return TKTypeOrFailure::typeOrFailureWithFailure(kTKLoadFailureNotAvailable);
    }
    // A file that is there but cannot be read is a read error, not a missing copy.
    std::shared_ptr<NSError> error;
    const auto data = NSData::dataWithContentsOfFile(path, &error);
    if (!data) {
        TKLog::warning(NSString::stringWithFormat("Error reading resource from disk: %@", describe(error)));
        return TKTypeOrFailure::typeOrFailureWithFailure(kTKLoadFailureIOError);
    }
    auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
    if (!TKPParse(*record, data->bytes(), data->length())) {
        TKLog::warning(NSString::stringWithFormat("Error reading resource from disk%@", malformed(data->length())));
        return TKTypeOrFailure::typeOrFailureWithFailure(kTKLoadFailureIOError);
    }
    // Bytes can parse and still lack required fields. The test is separate so the log tells the
    // two cases apart.
    if (!record->IsInitialized()) {
        TKLog::warning(NSString::stringWithText("Resource from disk not initialized."));
        return TKTypeOrFailure::typeOrFailureWithFailure(kTKLoadFailureIOError);
    }
    return TKTypeOrFailure::typeOrFailureWithType(std::move(record));
}

void TKResourceStorageImpl::saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata> record) {
    saveResourceToDiskInBackground(std::move(record), nullptr);
}

void TKResourceStorageImpl::saveResourceToDiskInBackground(std::shared_ptr<const tkp::TKPResourceWithMetadata> record,
                                                           std::function<void(const id&)> resultBlock) {
    auto self = std::static_pointer_cast<TKResourceStorageImpl>(this->self());
    TKAsyncUtil::invokeAsync(
        fileQueueFor(cacheFileName(containerId_->text())),
        [self, record = std::move(record)]() -> id {
            // A nil record yields false before the file is touched, whereas a record that fails to
            // be written costs the existing cache file too.
            return NSNumber::numberWithBool(record && self->saveResourceToDisk(*record));
        },
        std::move(resultBlock));
}

// Returns whether the record is on disk. The steps are chained: a record lacking required fields
// is not serialized, and bytes that were not produced are not written.
bool TKResourceStorageImpl::saveResourceToDisk(const tkp::TKPResourceWithMetadata& record) {
    const auto path = resourceFilename()->text();
    std::string bytes;
    std::shared_ptr<NSError> error;
    // A new file renamed over the cache: the old record stays whole until the new one is.
    const bool written = record.IsInitialized() && record.SerializeToString(&bytes) &&
                         NSData::dataWithString(bytes)->writeToFile(path, true, &error);
    if (written) return true;
    TKLog::warning(NSString::stringWithText("Error writing resource to disk. Removing resource from disk."));
    // A failed save also deletes the previous record, so the next load reports that no copy is
    // available instead of returning an outdated one.
    if (NSFileManager::defaultManager()->fileExistsAtPath(path)) {
        (void)NSFileManager::defaultManager()->removeItemAtPath(path, nullptr);
    }
    return false;
}

// Reads the bundled file whose name is the container id, with no extension. The file holds a bare
// resource, while the cache file holds a record with metadata around it, so the two formats cannot
// be exchanged.
std::shared_ptr<tkp::TKPResource> TKResourceStorageImpl::loadResourceFromContainerFile(
    const std::shared_ptr<NSString>& containerId) {
    const auto name = containerId ? containerId->text() : std::string();
    const auto path = mainBundle()->pathForResource(name, "");
    if (!path) {
        TKLog::warning(NSString::stringWithFormat("Cannot find binary resource file '%@'.", containerId));
        return nullptr;
    }
    TKLog::verbose(NSString::stringWithFormat("Loading default container from %@", containerId));
    std::shared_ptr<NSError> error;
    const auto data = NSData::dataWithContentsOfFile(path->text(), &error);
    if (!data) {
        TKLog::warning(
            NSString::stringWithFormat("Error reading resource from binary container file: %@", describe(error)));
        return nullptr;
    }
    auto resource = std::make_shared<tkp::TKPResource>();
    if (!TKPParse(*resource, data->bytes(), data->length())) {
        TKLog::warning(NSString::stringWithFormat("Error reading resource from binary container file%@",
                                                  malformed(data->length())));
        return nullptr;
    }
    if (!resource->IsInitialized()) {
        TKLog::warning(NSString::stringWithText("Resource from container not initialized."));
        return nullptr;
    }
    return resource;
}

std::shared_ptr<TKExpandedResource> TKResourceStorageImpl::loadExpandedResourceFromPlistFile(
    const std::shared_ptr<NSString>& containerId) {
    return loadExpandedResourceFromObjectFile(
        containerId, "plist", [](const std::string& path) -> id { return dictionaryWithContentsOfFile(path); });
}

std::shared_ptr<TKExpandedResource> TKResourceStorageImpl::loadExpandedResourceFromJsonFile(
    const std::shared_ptr<NSString>& containerId) {
    // Bytes that are missing or do not decode reach the deserializer as nil; the value is logged
    // before it is interpreted.
    return loadExpandedResourceFromObjectFile(containerId, "json", [](const std::string& path) -> id {
        const auto data = NSData::dataWithContentsOfFile(path, nullptr);
        // Any top-level value is taken; bytes that do not decode give nil.
        const id object = data ? TKDecodeJSONValue(*data) : nullptr;
        TKLog::verbose(object ? object->description() : NSString::stringWithText("(null)"));
        return object;
    });
}

// Shared by the plist and JSON readers, which differ in the file extension and in how the file
// becomes an object. For the id "X" and the type "json" the file is "X.json" in the main bundle.
std::shared_ptr<TKExpandedResource> TKResourceStorageImpl::loadExpandedResourceFromObjectFile(
    const std::shared_ptr<NSString>& containerId, const std::string& type,
    const std::function<id(const std::string&)>& read) {
    const auto name = containerId ? containerId->text() : std::string();
    const auto path = mainBundle()->pathForResource(name, type);
    const auto kind = NSString::stringWithText(type);
    if (!path) {
        TKLog::warning(NSString::stringWithFormat("Cannot find resource file '%@.%@'.", containerId, kind));
        return nullptr;
    }
    TKLog::verbose(NSString::stringWithFormat("loading default container from %@.%@", containerId, kind));
    // The reading is inside the try as well, so an exception from it or from the deserializer ends
    // as a logged nil and does not reach the caller.
    try {
        return TKSerialization::expandedResourceFromDeserializedObject(read(path->text()));
    } catch (const NSExceptionError& exception) {
        TKLog::warning(NSString::stringWithFormat("Error reading resource from %@ file: %@", kind,
                                                  exception.exception()->description()));
        return nullptr;
    }
}

std::shared_ptr<NSString> TKResourceStorageImpl::resourceFilename() {
    return dataPath()->stringByAppendingPathComponent(cacheFileName(containerId_->text()));
}

// Returns a directory that exists, creating it along with its parents on first use. If that fails
// it raises, so callers need no check for nil.
std::shared_ptr<NSString> TKResourceStorageImpl::dataPath() {
    const auto libraries = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true);
    const auto library = as<NSString>(libraries->firstObject());
    const auto path = NSString::stringWithText(NSPathSupport::appendingComponent(
        library ? library->text() : std::string(), "Application Support/TagKit/TagManager"));
    bool isDirectory = false;
    // A plain file of that name does not pass the test and goes on to the creation step, which
    // reports the error.
    if (NSFileManager::defaultManager()->fileExistsAtPath(path->text(), &isDirectory) && isDirectory) return path;
    std::shared_ptr<NSError> error;
    if (!NSFileManager::defaultManager()->createDirectoryAtPath(path->text(), true, nullptr, &error)) {
        TKLog::error(NSString::stringWithFormat("Create directory error: %@", describe(error)));
        NSException::raise("UnableToCreateDataDirectory", "");
    }
    return path;
}

std::shared_ptr<NSBundle> TKResourceStorageImpl::mainBundle() { return NSBundle::mainBundle(); }

// Waits for the jobs queued before the call: on a serial queue an empty job runs after the earlier
// ones. It must not be called from a job on one of these queues, as dispatch_sync would then wait
// for itself.
void TKResourceStorageImpl::waitForFileJobsForTesting() {
    std::vector<dispatch_queue_t> queues;
    {
        auto& all = fileQueues();
        // The queues are copied and the lock released before waiting. A running job may need
        // fileQueueFor(), for instance when its callback starts a save, and would block for good
        // if the lock were held.
        std::lock_guard<std::mutex> guard(all.lock);
        for (const auto& entry : all.queues) queues.push_back(entry.second);
    }
    for (const auto& queue : queues) dispatch_sync(queue, [] {});
}
