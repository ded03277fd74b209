#include "DistKit/DKKitHelper.h"

#include <mutex>
#include <optional>

#include "DistKit/DKKeychainUtils.h"
#include "Foundation/CFUUID.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURLCharacters.h"
#include "Foundation/NSUUID.h"
#include "Security/SecItem.h"

namespace {

// The address pattern, matched against the whole text, ignoring case. Near its
// end the class of the general address literal runs from x21 to x5a and then
// from x53 to x7f, as it always has.
constexpr char kEmailPattern[] =
    R"re((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";

constexpr char kAnonymousIDKey[] = "appAnonID";

// The text before the first letter, or the whole text when it has none.
std::shared_ptr<NSString> beforeFirstLetter(const std::shared_ptr<NSString>& version) {
    NSRange letter = version->rangeOfCharacterFromSet(*NSCharacterSet::letterCharacterSet());
    return letter.location == NSNotFound ? version : version->substringToIndex(letter.location);
}

std::optional<std::string> textValue(const id& value) {
    if (auto text = as<NSString>(value)) return text->text();
    return std::nullopt;
}

}  // namespace

std::string dk_URLEncodedString(const std::string& string) {
    // URL escaping with the reserved characters escaped as well leaves the unreserved ones.
    return NSURLPercentEncoded(string, NSURLAllowedCharacters::unreserved());
}

std::string dk_encodeAppIdentifier(const std::optional<std::string>& identifier) {
    return dk_URLEncodedString(identifier ? *identifier : dk_mainBundleIdentifier().value_or(""));
}

std::string dk_settingsDir() {
    static const std::string path = [] {
        auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
        auto first = as<NSString>(caches->firstObject());
        std::string folder =
            (first ? first->stringByExpandingTildeInPath()->text() : std::string()) + "/" + DKKitSettingsFolderName;
        auto manager = NSFileManager::defaultManager();
        if (!manager->fileExistsAtPath(folder)) {
            auto attributes =
                NSDictionary::dictionaryWithPairs({{NSStr(NSFilePosixPermissions), NSNumber::numberWithInt(0755)}});
            // A folder that cannot be made shows when its files cannot be written.
            (void)manager->createDirectoryAtPath(folder, true, attributes, nullptr);
        }
        return folder;
    }();
    return path;
}

bool dk_validateEmail(const std::string& email) {
    static const auto predicate = NSPredicate::predicateWithFormat("SELF MATCHES[c] %@", NSStr(kEmailPattern));
    return predicate->evaluateWithObject(NSStr(email));
}

std::string dk_keychainDistKitServiceName() {
    // "%@.DistKit": a bundle without an identifier prints as "(null)".
    static const std::string name = dk_mainBundleIdentifier().value_or("(null)") + ".DistKit";
    return name;
}

std::optional<std::string> dk_mainBundleIdentifier() {
    return textValue(NSBundle::mainBundle()->infoDictionary()->objectForKey("CFBundleIdentifier"));
}

NSComparisonResult dk_versionCompare(const std::string& stringA, const std::string& stringB) {
    auto wholeA = NSString::stringWithText(stringA);
    auto wholeB = NSString::stringWithText(stringB);
    NSComparisonResult result = beforeFirstLetter(wholeA)->compare(beforeFirstLetter(wholeB)->text(), NSNumericSearch);
    if (result == NSComparisonResult::NSOrderedSame) return wholeA->compare(stringB, NSNumericSearch);
    return result;
}

std::string dk_appName(const std::string& placeholder) {
    auto bundle = NSBundle::mainBundle();
    if (auto localized = bundle->localizedInfoDictionary()) {
        if (auto name = textValue(localized->objectForKey("CFBundleDisplayName"))) return *name;
    }
    if (auto name = textValue(bundle->infoDictionary()->objectForKey("CFBundleDisplayName"))) return *name;
    return placeholder;
}

std::string dk_UUID() {
    // The identifier class is always there: dk_UUIDPreiOS6 is for systems without it.
    return NSUUID::UUID()->UUIDString()->text();
}

std::string dk_UUIDPreiOS6() {
    auto text = CFUUIDCreateString(CFUUIDCreate());
    return text ? text->text() : std::string();
}

namespace {

// The anonymous id, read or made once per process (and again after a test's reset).
std::mutex& anonymousIDLock() {
    static auto* const lock = new std::mutex;
    return *lock;
}
std::optional<std::optional<std::string>>& anonymousIDOfProcess() {
    static auto* const id = new std::optional<std::optional<std::string>>;
    return *id;
}

std::optional<std::string> readOrMakeAnonymousID() {
    const std::string service = dk_keychainDistKitServiceName();
    std::shared_ptr<NSError> error;
    if (auto stored = DKKeychainUtils::getPasswordForUsername(kAnonymousIDKey, service, &error)) return stored;
    std::string made = dk_UUID();
    if (made.empty()) return std::nullopt;
    // When it cannot be kept, the new id still serves this process.
    (void)DKKeychainUtils::storeUsername(kAnonymousIDKey, made, service, true,
                                         kSecAttrAccessibleWhenUnlockedThisDeviceOnly, &error);
    return made;
}

}  // namespace

std::optional<std::string> dk_appAnonID() {
    std::lock_guard lock(anonymousIDLock());
    auto& id = anonymousIDOfProcess();
    if (!id) id = readOrMakeAnonymousID();
    return *id;
}

void dk_resetAppAnonIDForTesting() {
    std::lock_guard lock(anonymousIDLock());
    anonymousIDOfProcess().reset();
}

std::shared_ptr<NSBundle> DKKitBundle() {
    static const std::shared_ptr<NSBundle> bundle =
        NSBundle::bundleWithPath(NSBundle::mainBundle()->resourcePath() + "/" + DKKitResourcesBundleName);
    return bundle;
}

std::string DKKitLocalizedString(const std::optional<std::string>& key) {
    if (!key) return std::string();
    auto own = NSBundle::mainBundle()->localizedStringForKey(*key, "", "");
    if (own && own->text() != *key) return own->text();
    if (auto kit = DKKitBundle()) {
        auto text = kit->localizedStringForKey(*key, "", DKKitStringsTable);
        return text ? text->text() : *key;
    }
    return *key;
}
