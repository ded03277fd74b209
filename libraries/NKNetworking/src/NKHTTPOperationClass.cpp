/*
 * Maps class names to operation class descriptions, so that a client can find and create
 * operations by name. The library's own classes are entered on the first lookup, others through
 * NKRegisterHTTPOperationClass, and a later entry replaces an earlier one of the same name.
 */
#include "NKNetworking/NKHTTPOperationClass.h"

#include <map>
#include <mutex>

#include "NKNetworking/NKImageRequestOperation.h"
#include "NKNetworking/NKJSONRequestOperation.h"
#include "NKNetworking/NKPropertyListRequestOperation.h"
#include "NKNetworking/NKXMLRequestOperation.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, NKHTTPOperationClass> classes;
};

Registry& registry() {
    static auto* made = new Registry();
    return *made;
}

// The library's own classes, known before anyone asks for them by name.
void registerOwnClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NKHTTPOperationClassOf<NKHTTPRequestOperation>();
        NKHTTPOperationClassOf<NKJSONRequestOperation>();
        NKHTTPOperationClassOf<NKPropertyListRequestOperation>();
        NKHTTPOperationClassOf<NKImageRequestOperation>();
        NKHTTPOperationClassOf<NKXMLRequestOperation>();
    });
}

}  // namespace

void NKRegisterHTTPOperationClass(NKHTTPOperationClass operationClass) {
    auto& known = registry();
    std::lock_guard<std::mutex> lock(known.mutex);
    // Copied first, because the move on the next line may empty the name inside operationClass.
    auto name = operationClass.name;
    known.classes.insert_or_assign(name, std::move(operationClass));
}

std::optional<NKHTTPOperationClass> NKHTTPOperationClassNamed(const std::string& name) {
    // Has to come before the lock: registering takes the same mutex, which is not recursive.
    registerOwnClasses();
    auto& known = registry();
    std::lock_guard<std::mutex> lock(known.mutex);
    auto found = known.classes.find(name);
    if (found == known.classes.end()) return std::nullopt;
    return found->second;
}
