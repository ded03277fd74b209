/*
 * Stores, reads and deletes passwords as generic password items in the keychain, each found by an
 * account and a service name. One helper builds the query for every operation, so a password is
 * read and deleted by the same attributes it was stored under. Storing first looks the item up and
 * then leaves it, updates it, or adds a new one. Failures come back through an NSError whose code
 * is either a DKKeychainUtils code or the plain status of the keychain call. No state is kept here
 * between calls.
 */
#include "DistKit/DKKeychainUtils.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"

namespace {

// The result is false in each case, so a bool method can set the error and leave in one statement.
bool keychainFailure(std::shared_ptr<NSError>* error, long code) {
    NSSetError(error, NSError::errorWithDomain(DKKeychainUtilsErrorDomain, code));
    return false;
}

// Class generic password with the account and service given.
std::shared_ptr<NSMutableDictionary> keychainItemQuery(const std::optional<std::string>& username,
                                                       const std::string& service) {
    auto query = NSMutableDictionary::dictionary();
    query->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
    // Without a username the query names no account and so matches the items of the whole service,
    // which purgeItemsForServiceName relies on.
    if (username) query->setObjectForKey(NSStr(*username), kSecAttrAccount);
    query->setObjectForKey(NSStr(service), kSecAttrService);
    return query;
}

}  // namespace

// An empty result has two meanings that only the error tells apart: with no error the item does
// not exist, with one the arguments were incomplete or the item could not be read. storeUsername
// uses this difference to choose between adding, replacing and giving up.
std::optional<std::string> DKKeychainUtils::getPasswordForUsername(const std::optional<std::string>& username,
                                                                   const std::optional<std::string>& serviceName,
                                                                   std::shared_ptr<NSError>* error) {
    if (!username || !serviceName) {
        keychainFailure(error, DKKeychainUtilsMissingArgument);
        return std::nullopt;
    }
    // Clears what an earlier call may have left, because a caller takes a set error as a failure.
    NSSetError(error, nullptr);

    // The attributes first: a missing item is no failure.
    auto attributesQuery = keychainItemQuery(username, *serviceName);
    attributesQuery->setObjectForKey(NSNumber::numberWithBool(true), kSecReturnAttributes);
    id attributes;
    OSStatus status = SecItemCopyMatching(attributesQuery, &attributes);
    if (status != errSecSuccess) {
        if (status != errSecItemNotFound) keychainFailure(error, status);
        return std::nullopt;
    }

    // Then the data. The item exists, so missing data (or data that is not
    // UTF-8 text) makes the item unreadable.
    auto dataQuery = keychainItemQuery(username, *serviceName);
    dataQuery->setObjectForKey(NSNumber::numberWithBool(true), kSecReturnData);
    id result;
    status = SecItemCopyMatching(dataQuery, &result);
    if (status == errSecSuccess) {
        if (auto data = as<NSData>(result)) {
            if (auto text = NSString::stringWithData(data, NSUTF8StringEncoding)) return text->text();
        }
        // The item answered the attributes query but yields no usable text. storeUsername reacts
        // to this code by deleting the item and adding it anew, while other lookup codes make it
        // stop.
        keychainFailure(error, DKKeychainUtilsUnreadableItem);
    } else if (status == errSecItemNotFound) {
        keychainFailure(error, DKKeychainUtilsUnreadableItem);
    } else {
        keychainFailure(error, status);
    }
    return std::nullopt;
}

bool DKKeychainUtils::storeUsername(const std::optional<std::string>& username,
                                    const std::optional<std::string>& password,
                                    const std::optional<std::string>& serviceName, bool updateExisting,
                                    std::shared_ptr<NSError>* error) {
    return storeUsername(username, password, serviceName, updateExisting, kSecAttrAccessibleWhenUnlocked, error);
}

bool DKKeychainUtils::storeUsername(const std::optional<std::string>& username,
                                    const std::optional<std::string>& password,
                                    const std::optional<std::string>& serviceName, bool updateExisting,
                                    const std::string& accessibility, std::shared_ptr<NSError>* error) {
    if (!username || !password || !serviceName) return keychainFailure(error, DKKeychainUtilsMissingArgument);
    NSSetError(error, nullptr);

    // The lookup reports into a local error, so a problem that is solved below does not reach the
    // caller.
    std::shared_ptr<NSError> lookupError;
    auto existing = getPasswordForUsername(username, serviceName, &lookupError);
    if (lookupError) {
        if (lookupError->code() != DKKeychainUtilsUnreadableItem) {
            NSSetError(error, lookupError);
            return false;
        }
        // An item that cannot be read is replaced by a new one.
        std::shared_ptr<NSError> deleteError;
        // The lookup returned no password, so after this deletion the add branch below runs. With
        // the old item still in place SecItemAdd would answer errSecDuplicateItem.
        if (!deleteItemForUsername(username, serviceName, &deleteError)) {
            NSSetError(error, deleteError);
            return false;
        }
    }

    auto value = NSString::stringWithText(*password)->dataUsingEncoding(NSUTF8StringEncoding);
    OSStatus status;
    if (existing) {
        // True means that a password is stored, not that it is the one given. With "a" stored, "b"
        // given and updateExisting false, the result is true and "a" stays. An equal password also
        // returns here, without a write.
        if (*existing == *password || !updateExisting) return true;
        auto query = keychainItemQuery(username, *serviceName);
        query->setObjectForKey(NSStr(*serviceName), kSecAttrLabel);
        query->setObjectForKey(NSStr(accessibility), kSecAttrAccessible);
        auto changes = NSMutableDictionary::dictionary();
        changes->setObjectForKey(value, kSecValueData);
        status = SecItemUpdate(query, changes);
    } else {
        auto attributes = keychainItemQuery(username, *serviceName);
        attributes->setObjectForKey(NSStr(*serviceName), kSecAttrLabel);
        attributes->setObjectForKey(value, kSecValueData);
        attributes->setObjectForKey(NSStr(accessibility), kSecAttrAccessible);
        status = SecItemAdd(attributes, nullptr);
    }
    if (status != errSecSuccess) return keychainFailure(error, status);
    return true;
}

// Deleting an item that does not exist counts as a failure: the keychain's errSecItemNotFound
// becomes the error code and the result is false.
bool DKKeychainUtils::deleteItemForUsername(const std::optional<std::string>& username,
                                            const std::optional<std::string>& serviceName,
                                            std::shared_ptr<NSError>* error) {
    if (!username || !serviceName) return keychainFailure(error, DKKeychainUtilsMissingArgument);
    NSSetError(error, nullptr);
    // The query names the item only: the keychain refuses a deletion that asks
    // for attributes back (errSecParam), which would make every deletion fail.
    OSStatus status = SecItemDelete(keychainItemQuery(username, *serviceName));
    if (status != errSecSuccess) return keychainFailure(error, status);
    return true;
}

// Deletes the items of the service whatever their account. As with a single deletion, a service
// without items gives false and errSecItemNotFound.
bool DKKeychainUtils::purgeItemsForServiceName(const std::optional<std::string>& serviceName,
                                               std::shared_ptr<NSError>* error) {
    if (!serviceName) return keychainFailure(error, DKKeychainUtilsMissingArgument);
    NSSetError(error, nullptr);
    OSStatus status = SecItemDelete(keychainItemQuery(std::nullopt, *serviceName));
    if (status != errSecSuccess) return keychainFailure(error, status);
    return true;
}
