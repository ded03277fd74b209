// The kit's way into the keychain: short strings kept as generic-password
// items, one per (user name, service name) pair, the user name being the
// caller's key and the password its value. Class operations, no state.
//
// An item carries the service name as its service and again as its label, the
// user name as its account, the value as UTF-8 data and the accessibility the
// caller chose (kSecAttrAccessibleWhenUnlocked when none).
//
// Failures are a result (false, or no value) and an error in
// DKKeychainUtilsErrorDomain: -2000 for a missing user name, service name or
// value (before the keychain is touched), -1999 for an item whose data cannot
// be read, and any other code the keychain's own status, unchanged. A lookup of
// an item that does not exist is no failure: no value and no error. With valid
// arguments the error slot is cleared on entry.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSStringConstant.h"

class NSError;

inline constexpr NSStringConstant DKKeychainUtilsErrorDomain{"DKKeychainUtilsErrorDomain"};

// The codes of DKKeychainUtilsErrorDomain beside the keychain's statuses.
enum : long {
    DKKeychainUtilsMissingArgument = -2000,
    DKKeychainUtilsUnreadableItem = -1999,
};

class DKKeychainUtils {
public:
    DKKeychainUtils() = delete;

    // The stored value, or nothing (when there is no item, or on failure).
    [[nodiscard]] static std::optional<std::string> getPasswordForUsername(
        const std::optional<std::string>& username, const std::optional<std::string>& serviceName,
        std::shared_ptr<NSError>* error);

    // Stores the value. An equal value already stored, or a different one while
    // updateExisting is NO, leaves the item as it is and succeeds. An item whose
    // data cannot be read is replaced. The update of an existing item matches
    // its accessibility too: an item kept with another accessibility is not
    // found, and the keychain's item-not-found status is the error.
    [[nodiscard]] static bool storeUsername(const std::optional<std::string>& username,
                                            const std::optional<std::string>& password,
                                            const std::optional<std::string>& serviceName, bool updateExisting,
                                            std::shared_ptr<NSError>* error);
    [[nodiscard]] static bool storeUsername(const std::optional<std::string>& username,
                                            const std::optional<std::string>& password,
                                            const std::optional<std::string>& serviceName, bool updateExisting,
                                            const std::string& accessibility, std::shared_ptr<NSError>* error);

    // Deletes the item; an item that does not exist is the keychain's item-not-found error.
    [[nodiscard]] static bool deleteItemForUsername(const std::optional<std::string>& username,
                                                    const std::optional<std::string>& serviceName,
                                                    std::shared_ptr<NSError>* error);
    // Deletes every item of the service; a service without items is the item-not-found error.
    [[nodiscard]] static bool purgeItemsForServiceName(const std::optional<std::string>& serviceName,
                                                       std::shared_ptr<NSError>* error);
};
