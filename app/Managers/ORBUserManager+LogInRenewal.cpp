// The API client's renewal of a refused log-in, installed before main runs in
// every program that links the managers' layer (app/CMakeLists.txt links this
// file into each of them, used or not): the stored user logs in again with the
// hash token kept in the keychain under its name.
#include <functional>
#include <memory>
#include <utility>

#include "DataObjects/ManagedObjects/UserMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "HTTPClient/ORBLogInRenewal.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBUserManager.h"

namespace {

[[maybe_unused]] const bool logInRenewalInstalled = [] {
    ORBAPIClient::setLogInRenewal(ORBLogInRenewal{
        [] { return ORBUserManager::canTryToLogIn(); },
        [](std::function<void(bool)> completion) {
            auto user = UserMO::findFirst();
            auto userName = user ? user->userName() : nullptr;
            auto hashToken = as<NSString>(VKKeychainUtils::load(userName));
            ORBUserManager::sharedORBUserManager()->logInUser(
                userName, nullptr, hashToken,
                [completion = std::move(completion)](bool loggedIn, const std::shared_ptr<ORBBaseObject>&) {
                    if (completion) completion(loggedIn);
                });
        },
        [](std::function<void()> completion) { ORBUserManager::logOutWithInvalidTokenCompletion(completion); }});
    return true;
}();

}  // namespace
