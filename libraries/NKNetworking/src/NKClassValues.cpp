/*
 * Keeps, under one mutex, the content types that callers have added to an operation class, keyed
 * by class name, and makes the request test and the serial queues that such classes share. A class
 * has no entry until something is added to it; from then on its entry, which already includes the
 * defaults, answers in their place.
 */
#include "NKClassValues.h"

#include <map>
#include <mutex>
#include <string>

#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKIdentifiers.h"
#include "NKNetworking/NKHTTPRequestOperation.h"

namespace {

std::mutex& valuesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Allocated once and never destroyed, so the map stays usable during static destruction at exit.
// std::less<> lets a string_view be looked up without building a string.
std::map<std::string, std::shared_ptr<NSSet>, std::less<>>& addedContentTypes() {
    static auto* values = new std::map<std::string, std::shared_ptr<NSSet>, std::less<>>();
    return *values;
}

}  // namespace

std::shared_ptr<NSSet> NKAcceptableContentTypesOfClass(std::string_view className,
                                                       const std::shared_ptr<NSSet>& defaults) {
    std::lock_guard<std::mutex> lock(valuesMutex());
    auto& values = addedContentTypes();
    auto found = values.find(className);
    return found != values.end() ? found->second : defaults;
}

void NKAddAcceptableContentTypesToClass(std::string_view className, const std::shared_ptr<NSSet>& defaults,
                                        const std::shared_ptr<NSSet>& added) {
    std::lock_guard<std::mutex> lock(valuesMutex());
    auto& values = addedContentTypes();
    auto found = values.find(className);
    auto current = found != values.end() ? found->second : defaults;
    auto merged = NSMutableSet::set();
    if (current) merged->unionSet(*current);
    if (added) merged->unionSet(*added);
    // A new set is stored on each addition, so sets handed out earlier do not change under their
    // readers.
    values[std::string(className)] = NSSet::setWithArray(*merged->allObjects());
}

std::shared_ptr<NSSet> NKStringSet(std::initializer_list<const char*> strings) {
    auto set = NSMutableSet::set();
    for (const char* text : strings) set->addObject(NSStr(text));
    return NSSet::setWithArray(*set->allObjects());
}

bool NKRequestMatchesClass(const std::shared_ptr<NSURLRequest>& request,
                           std::initializer_list<const char*> pathExtensions,
                           const std::shared_ptr<NSSet>& acceptableContentTypes) {
    if (!request) return false;
    // The extension is compared exactly, case included; a match accepts the request whatever its
    // Accept header says.
    if (auto url = request->URL())
        if (auto extension = url->pathExtension())
            for (const char* accepted : pathExtensions)
                if (extension->text() == accepted) return true;
    auto accepted = NKContentTypesFromHTTPHeader(request->valueForHTTPHeaderField("Accept"));
    return accepted && acceptableContentTypes && accepted->intersectsSet(*acceptableContentTypes);
}

dispatch_queue_t NKProcessingQueue(std::string_view suffix) {
    static std::mutex mutex;
    static auto* queues = new std::map<std::string, dispatch_queue_t, std::less<>>();
    // Held through the creation as well, so two threads asking for the same suffix cannot end up
    // with two queues and lose the serial order.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = queues->find(suffix);
    if (found != queues->end()) return found->second;
    std::string label = NKIdentifier(suffix);
    auto queue = dispatch_queue_create(label.c_str(), DISPATCH_QUEUE_SERIAL);
    queues->emplace(std::string(suffix), queue);
    return queue;
}
