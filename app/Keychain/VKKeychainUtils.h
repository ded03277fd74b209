// Small values in the keychain, one item per key: a generic-password item
// whose service and account both equal the key, holding the keyed archive of
// the value. Failures are not reported: a failed load reads as no value. A
// nil key matches no item.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSMutableDictionary;
class NSString;

class VKKeychainUtils : public NSObject {
public:
    // A new query: generic password, service = key, account = key.
    static std::shared_ptr<NSMutableDictionary> getKeychainQuery(const std::shared_ptr<NSString>& key);
    // Replaces the key's item by one holding the archive of the object.
    static void save(const std::shared_ptr<NSString>& key, const id& data);
    // The stored object, or nil (no item, or an archive that cannot be read, which is logged).
    static id load(const std::shared_ptr<NSString>& key);
    static void deleteItem(const std::shared_ptr<NSString>& key);
    // Whether the text stored under the key equals the password.
    static bool isPasswordCorrect(const std::shared_ptr<NSString>& password, const std::shared_ptr<NSString>& key);

    std::string className() const override { return "VKKeychainUtils"; }
};
