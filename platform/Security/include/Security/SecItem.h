// The keychain: generic-password items kept for the app in one file of its
// own, Library/Keychains/keychain.plist under the home folder (a binary
// property list, mode 0600, rewritten whole and atomically on every change).
//
// An item has a service, an account, a label, an accessibility and, when it
// was given one, data. Queries and attribute sets are dictionaries with the
// keys below; kSecClass must be kSecClassGenericPassword. An item is matched
// by every one of service, account, label and accessibility that the query
// names; service and account together identify an item.
//
// Results:
// - SecItemAdd: the item (data optional); errSecDuplicateItem when an item
//   with that service and account exists.
// - SecItemCopyMatching: with kSecReturnData the first match's data (nil for
//   an item added without data); with kSecReturnAttributes its attributes as a
//   dictionary (with both, the attributes and the data under kSecValueData);
//   with kSecMatchLimit kSecMatchLimitAll an array of those, one per match.
// - SecItemUpdate: writes the attributes given (data, label, accessibility)
//   into every match.
// - SecItemDelete: every match (all items of a service when the query names
//   only the service).
// Statuses: errSecSuccess; errSecItemNotFound when nothing matches;
// errSecDuplicateItem; errSecParam for a query that is no dictionary, another
// item class, values of the wrong kind, an add without service or account,
// an update that changes the service or account; errSecIO when the file
// cannot be read or written (a damaged file reads as no items).
// Calls are serialised within the process.
#pragma once

#include <string>

#include "Foundation/NSObject.h"
#include "Security/SecBase.h"

class NSDictionary;

enum : OSStatus {
    errSecIO = -36,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
};

// Keys.
extern const std::string kSecClass;
extern const std::string kSecAttrService;
extern const std::string kSecAttrAccount;
extern const std::string kSecAttrLabel;
extern const std::string kSecAttrAccessible;
extern const std::string kSecValueData;
extern const std::string kSecReturnData;
extern const std::string kSecReturnAttributes;
extern const std::string kSecMatchLimit;
// Values.
extern const std::string kSecClassGenericPassword;
extern const std::string kSecMatchLimitOne;
extern const std::string kSecMatchLimitAll;
extern const std::string kSecAttrAccessibleWhenUnlocked;
extern const std::string kSecAttrAccessibleAfterFirstUnlock;
extern const std::string kSecAttrAccessibleAlways;
extern const std::string kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
extern const std::string kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly;
extern const std::string kSecAttrAccessibleAlwaysThisDeviceOnly;

OSStatus SecItemAdd(const std::shared_ptr<NSDictionary>& attributes, id* result);
OSStatus SecItemCopyMatching(const std::shared_ptr<NSDictionary>& query, id* result);
OSStatus SecItemUpdate(const std::shared_ptr<NSDictionary>& query,
                       const std::shared_ptr<NSDictionary>& attributesToUpdate);
OSStatus SecItemDelete(const std::shared_ptr<NSDictionary>& query);
