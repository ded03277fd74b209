/*
 * Supplies the defaults that other classes inherit: a printable identity, address-based hashing,
 * key lookup and the release of observation data. Key paths are resolved one object at a time
 * through the virtual-style lookup by single key, and here that lookup raises an exception for any
 * key. A subclass therefore handles its own keys first and passes the rest up.
 */
#include "Foundation/NSObject.h"

#include <cxxabi.h>
#include <cstdio>
#include <functional>
#include <typeinfo>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

// Uses the dynamic type, so a subclass gets its own name without overriding anything. If
// demangling fails, the mangled name is returned.
std::string NSObject::className() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // The demangler allocates its result with malloc, so it must be freed here; on failure the
    // pointer is null and free does nothing.
    std::free(demangled);
    return name;
}

NSObject::~NSObject() {
    // Most objects were never observed: a plain load spares them a locked exchange.
    if (!observationInfo_.load(std::memory_order_acquire)) return;
    // The exchange takes the pointer out, so the data is released once.
    if (auto* info = observationInfo_.exchange(nullptr, std::memory_order_acq_rel)) releaseObservationInfo(info);
}

std::shared_ptr<NSString> NSObject::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = "<";
    text.append(className()).append(": ").append(address).append(">");
    return NSString::stringWithText(std::move(text));
}

std::string NSObject::descriptionText() const {
    auto text = description();
    return text ? text->text() : std::string();
}

bool NSObject::equals(const NSObject&) const { return false; }

std::size_t NSObject::hash() const { return std::hash<const void*>()(this); }

id NSObject::valueForKey(const std::string& key) { undefinedKey("valueForUndefinedKey:", key); }

// For "a.b.c", "a" is asked of this object, "b" of the result, and the value of "c" is returned as
// it is. A null or Null value before the last part ends the walk with nullptr instead of an
// exception.
id NSObject::valueForKeyPath(const std::string& keyPath) {
    std::size_t dot = keyPath.find('.');
    if (dot == std::string::npos) return valueForKey(keyPath);
    id value = valueForKey(keyPath.substr(0, dot));
    while (value && value->valueKind() != NSValueKind::Null) {
        const std::size_t start = dot + 1;
        dot = keyPath.find('.', start);
        if (dot == std::string::npos) return value->valueForKey(keyPath.substr(start));
        value = value->valueForKey(keyPath.substr(start, dot - start));
    }
    return nullptr;
}

void NSObject::setValueForKey(const id&, const std::string& key) { undefinedKey("setValue:forUndefinedKey:", key); }

// Does not return: the valueForKey() above has no return statement and relies on the exception.
void NSObject::undefinedKey(const char* selector, const std::string& key) const {
    NSException::raise(NSUndefinedKeyException, "[<" + className() + "> " + selector +
                                                    "]: this class is not key value coding-compliant for the key " +
                                                    key + ".");
}
