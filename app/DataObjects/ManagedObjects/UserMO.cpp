/*
 * Finds stored users and switches the login to a named one. markUserLoggedIn first removes the
 * other users and then looks the named one up in the same context. No method here calls save on a
 * context, so changes to the objects stay unsaved until other code does that.
 */
#include "DataObjects/ManagedObjects/UserMO.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "Keychain/VKKeychainUtils.h"

std::shared_ptr<UserMO> UserMO::findLoggedInUser() { return findLoggedInUserInContext(CDK_defaultContext()); }

std::shared_ptr<UserMO> UserMO::findLoggedInUserInContext(const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("loggedIn == YES"), context);
}

std::shared_ptr<UserMO> UserMO::findByUsername(const std::shared_ptr<NSString>& userName) {
    return findByUsername(userName, CDK_defaultContext());
}

std::shared_ptr<UserMO> UserMO::findByUsername(const std::shared_ptr<NSString>& userName, const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("userName == %@", userName), context);
}

void UserMO::markUserLoggedIn(const std::shared_ptr<NSString>& userName, const Context& context) {
    for (const auto& user : objectsOfArray<UserMO>(findAllInContext(context))) {
        auto name = user->userName();
        // A user is kept only when both names exist and are equal, so a stored user without a name
        // is deleted as well.
        if (name && userName && name->isEqualToString(userName)) continue;
        VKKeychainUtils::deleteItem(name);
        NSLogFormat("[%@] Will log out user '%@' (new user is logging in) %s[#%d] ", NSStr("CoreData"), name, __func__,
                    __LINE__);
        context->deleteObject(user);
    }
    // The named user must already be stored, since none is created here; without one, the loop has
    // left no user to log in.
    if (auto user = findByUsername(userName, context)) user->setLoggedInValue(true);
}

void UserMO::touchObject() { setLastUpdated(NSDate::date()); }

std::shared_ptr<NSString> UserMO::description() const {
    // The accessors need a non-const object, hence the cast; a shared_ptr must already own this
    // user, or shared_from_this() throws.
    auto self = std::const_pointer_cast<UserMO>(std::static_pointer_cast<const UserMO>(shared_from_this()));
    return NSString::stringWithFormat("\n=== USER ===\n\t name: %@\n\t firstName: %@\n\t lastName: %@\n\t loggedIn: %@",
                                      self->userName(), self->firstName(), self->lastName(), self->loggedIn());
}
