/*
 * Stores, reads and deletes archived objects as keychain items. Each operation starts from a fresh
 * base query for the key, so they all address the same item, and adds its own attributes to that.
 * The password check goes through the same load as any other read.
 */
#include "Keychain/VKKeychainUtils.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"

std::shared_ptr<NSMutableDictionary> VKKeychainUtils::getKeychainQuery(const std::shared_ptr<NSString>& key) {
    auto query = NSMutableDictionary::dictionary();
    query->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
    if (key) {
        query->setObjectForKey(key, kSecAttrService);
        query->setObjectForKey(key, kSecAttrAccount);
    }
    return query;
}

void VKKeychainUtils::save(const std::shared_ptr<NSString>& key, const id& data) {
    // Without this the query would carry only the item class, and the delete below would not be
    // limited to one key.
    if (!key) return;
    auto query = getKeychainQuery(key);
    // An item already stored for the key would make the add fail as a duplicate, so it goes first,
    // while the query holds only the attributes that find it.
    SecItemDelete(query);
    auto archive = data ? NSKeyedArchiver::archivedDataWithRootObject(data) : nullptr;
    if (archive) query->setObjectForKey(archive, kSecValueData);
    SecItemAdd(query, nullptr);
}

id VKKeychainUtils::load(const std::shared_ptr<NSString>& key) {
    if (!key) return nullptr;
    auto query = getKeychainQuery(key);
    query->setObjectForKey(NSNumber::numberWithBool(true), kSecReturnData);
    query->setObjectForKey(NSStr(kSecMatchLimitOne), kSecMatchLimit);
    id result;
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return nullptr;
    auto data = as<NSData>(result);
    if (!data) return nullptr;
    try {
        std::shared_ptr<NSError> error;
        auto object = NSKeyedUnarchiver::unarchiveObjectWithData(data, &error);
        if (!object && error) NSLogFormat("Unarchive of %@ failed: %@", key, error->localizedDescription());
        return object;
    } catch (const NSExceptionError& exception) {
        // Unarchiving can raise as well as fill in the error; both ways are logged and read as no
        // value.
        NSLogFormat("Unarchive of %@ failed: %@", key, NSStr(exception.what()));
        return nullptr;
    }
}

void VKKeychainUtils::deleteItem(const std::shared_ptr<NSString>& key) {
    if (!key) return;
    SecItemDelete(getKeychainQuery(key));
}

bool VKKeychainUtils::isPasswordCorrect(const std::shared_ptr<NSString>& password,
                                        const std::shared_ptr<NSString>& key) {
    auto stored = as<NSString>(load(key));
    // A nil password does not match, even when nothing is stored.
    return stored && password && stored->isEqualToString(password);
}
