// The profile. At most one user is marked logged in.
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_UserMO.h"

class UserMO : public _UserMO, public NSManagedObjectCDK<UserMO> {
public:
    // "loggedIn == YES", in the default context or the given one.
    static std::shared_ptr<UserMO> findLoggedInUser();
    static std::shared_ptr<UserMO> findLoggedInUserInContext(const Context& context);
    // "userName == %@".
    static std::shared_ptr<UserMO> findByUsername(const std::shared_ptr<NSString>& userName);
    static std::shared_ptr<UserMO> findByUsername(const std::shared_ptr<NSString>& userName, const Context& context);
    // Deletes every other user (and the keychain item under its name) and marks
    // the named user logged in; nothing more when there is no such user.
    static void markUserLoggedIn(const std::shared_ptr<NSString>& userName, const Context& context);

    // lastUpdated = now.
    void touchObject();
    std::shared_ptr<NSString> description() const override;
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<UserMO>;
