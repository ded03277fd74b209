#include "NKClassValues.h"

#include <map>
#include <mutex>
#include <string>

#include "Foundation/NSSet.h"

namespace {

std::mutex& valuesMutex() {
    static std::mutex mutex;
    return mutex;
}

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
    values[std::string(className)] = NSSet::setWithArray(*merged->allObjects());
}
