/*
 * Holds the description of one opened store and gives each store object its own number, which
 * permanent object IDs carry to tell stores apart.
 */
#include "CoreData/NSPersistentStore.h"

#include <atomic>

#include "CDStore.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

std::atomic<uint64_t> storeKeys{0};

}  // namespace

NSPersistentStore::NSPersistentStore(Key, std::string type, std::shared_ptr<NSURL> url,
                                     std::shared_ptr<NSDictionary> options)
    : type_(std::move(type)), url_(std::move(url)), options_(std::move(options)), key_(++storeKeys) {}

NSPersistentStore::~NSPersistentStore() = default;

std::shared_ptr<NSString> NSPersistentStore::description() const {
    return NSString::stringWithText("<NSPersistentStore: " + type_ + " " + identifier_ +
                                    (url_ ? " " + url_->absoluteString()->text() : std::string()) + ">");
}
