// The kit's keychain store: lookups, stores, updates and deletions, what each
// answers and what it leaves in the keychain.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "DistKit/DKKeychainUtils.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/Environment.h"

namespace DKKeychainUtilsTests {

// Both the raw helpers and the kit calls use this service name, so they address the same items. An
// item under another service stays out of reach of a purge of this one.
const std::string kService = "com.example.app.DistKit";

// Class, service and account together pick out one item. Each call builds a new dictionary, so a
// caller can add attributes to store or return flags without touching another caller's query.
std::shared_ptr<NSMutableDictionary> itemQuery(const std::string& account) {
    auto query = NSMutableDictionary::dictionary();
    query->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
    query->setObjectForKey(NSStr(kService), kSecAttrService);
    query->setObjectForKey(NSStr(account), kSecAttrAccount);
    return query;
}

// Adds an item straight to the keychain, labelled as the kit labels its items: with the data
// given, or without data.
void addRawItem(const std::string& account, const std::optional<std::string>& data, const std::string& accessibility) {
    auto attributes = itemQuery(account);
    attributes->setObjectForKey(NSStr(kService), kSecAttrLabel);
    attributes->setObjectForKey(NSStr(accessibility), kSecAttrAccessible);
    // Leaving the key out makes an item that exists but has no value to read, which is a different
    // state from an item that was never added.
    if (data) attributes->setObjectForKey(NSData::dataWithString(*data), kSecValueData);
    // A failed assertion here leaves only this helper; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(SecItemAdd(attributes, nullptr), errSecSuccess);
}

// The item as the keychain keeps it: "data|label|accessibility", or "(none)".
std::string stored(const std::string& account) {
    auto query = itemQuery(account);
    // With both flags set the result is one dictionary that holds the attributes and, under
    // kSecValueData, the data.
    query->setObjectForKey(NSBool(true), kSecReturnAttributes);
    query->setObjectForKey(NSBool(true), kSecReturnData);
    id result;
    // Every status but success ends here, so "(none)" alone does not tell a missing item from a
    // keychain that could not be read.
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return "(none)";
    auto attributes = as<NSDictionary>(result);
    // Data gives its bytes, a string its text, and an absent value "-". An unlocked item added
    // without data therefore starts with "-|com.example.app.DistKit|".
    auto text = [&](const std::string& key) {
        auto value = attributes->objectForKey(key);
        if (auto data = as<NSData>(value)) return std::string(data->view());
        if (auto string = as<NSString>(value)) return string->text();
        return std::string("-");
    };
    return text(kSecValueData) + "|" + text(kSecAttrLabel) + "|" + text(kSecAttrAccessible);
}

// No error counts as 0, so a table can expect 0 where the call must have cleared the stale error,
// whose own code is 1.
long codeOf(const std::shared_ptr<NSError>& error) { return error ? error->code() : 0; }

class DKKeychainUtilsTest : public TemporaryHomeTest {
protected:
    std::string keychainFile() const { return home() + "/Library/Keychains/keychain.plist"; }
    // Whether the keychain file is rewritten while the call runs. Every write
    // puts a new file in its place, so a hard link keeps the old one apart.
    bool writesKeychain(const std::function<void()>& call) const {
        const std::string kept = path("keychain-before");
        // The link fails when there is no keychain file yet, and also when the kept name is
        // already taken. That is why the name is removed again below: left behind, it would make
        // the next call look as if it had started without a file.
        const bool existed = ::link(keychainFile().c_str(), kept.c_str()) == 0;
        call();
        struct stat now {
        }, before{};
        const bool exists = ::stat(keychainFile().c_str(), &now) == 0;
        // With no file beforehand, a write shows as the file having appeared.
        if (!existed) return exists;
        ::stat(kept.c_str(), &before);
        ::unlink(kept.c_str());
        // The link kept the old inode in use during the call, so a new file could not be given the
        // same number. A file that vanished counts as written too.
        return !exists || now.st_ino != before.st_ino;
    }
    // A stale error in the slot, which a call with valid arguments must clear.
    static std::shared_ptr<NSError> staleError() { return NSError::errorWithDomain("Stale", 1); }
};

TEST_F(DKKeychainUtilsTest, LookupOutcomes) {
    addRawItem("kept", "välue", kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
    addRawItem("no-data", std::nullopt, kSecAttrAccessibleWhenUnlocked);
    // None of these three bytes can start a valid UTF-8 character, so the item has data that
    // cannot become a string.
    addRawItem("not-text", std::string("\xff\xfe\x80", 3), kSecAttrAccessibleWhenUnlocked);
    struct Case {
        const char* account;
        std::optional<std::string> value;
        long code;
    };
    // An item that is absent is an ordinary answer with code 0, while one that is present but
    // unusable is an error. Callers can tell the two apart only by the error slot, since the value
    // is nullopt in both.
    const Case cases[] = {
        {"kept", "välue", 0},
        {"never-written", std::nullopt, 0},  // no value and no error
        {"no-data", std::nullopt, DKKeychainUtilsUnreadableItem},
        {"not-text", std::nullopt, DKKeychainUtilsUnreadableItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        // Set anew for each case: if the call left the slot alone, the code would read 1 and match
        // no row.
        auto error = staleError();
        EXPECT_EQ(DKKeychainUtils::getPasswordForUsername(c.account, kService, &error), c.value);
        EXPECT_EQ(codeOf(error), c.code);
        if (error) {
            EXPECT_EQ(error->domain(), "DKKeychainUtilsErrorDomain");
        }
    }
}

TEST_F(DKKeychainUtilsTest, StoreOutcomes) {
    struct Case {
        const char* what;
        std::function<void()> before;              // what the keychain holds for the account "key"
        // Chooses the overload: nullopt calls the one without an accessibility argument.
        std::optional<std::string> accessibility;  // nullopt: the default
        bool updateExisting;
        bool result;
        long code;
        std::string after;  // the item afterwards
        bool writes;        // whether the keychain file is written
    };
    // The cases' lambdas capture these strings by reference, so they have to live until the loop
    // has run.
    const std::string unlocked = kSecAttrAccessibleWhenUnlocked;
    const std::string thisDevice = kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
    const std::string label = "|" + kService + "|";
    // The value stored is "new" in every case, so a prior "new" is the unchanged value and a prior
    // "old" a different one. Without the update flag a differing value is kept and the call still
    // succeeds: "old" stays, the result is true and nothing is written. An update that asks for
    // another accessibility than the item has fails and leaves the item as it was.
    const Case cases[] = {
        {"new item, default accessibility", [] {}, std::nullopt, false, true, 0, "new" + label + unlocked, true},
        {"new item, this device only", [] {}, thisDevice, false, true, 0, "new" + label + thisDevice, true},
        {"same value again", [&] { addRawItem("key", "new", thisDevice); }, thisDevice, true, true, 0,
         "new" + label + thisDevice, false},
        {"different value, no update", [&] { addRawItem("key", "old", thisDevice); }, thisDevice, false, true, 0,
         "old" + label + thisDevice, false},
        {"different value, update", [&] { addRawItem("key", "old", thisDevice); }, thisDevice, true, true, 0,
         "new" + label + thisDevice, true},
        {"update of an item of another accessibility", [&] { addRawItem("key", "old", unlocked); }, thisDevice, true,
         false, errSecItemNotFound, "old" + label + unlocked, false},
        {"item without data is replaced", [&] { addRawItem("key", std::nullopt, unlocked); }, thisDevice, false, true,
         0, "new" + label + thisDevice, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left. The first case has nothing to purge, so the outcome
        // is not checked.
        std::shared_ptr<NSError> ignored;
        (void)DKKeychainUtils::purgeItemsForServiceName(kService, &ignored);
        // Runs before the measured call, so that the item it adds is not mistaken for a write by
        // the kit.
        c.before();
        auto error = staleError();
        bool result = false;
        // The measured call returns nothing, so the store's answer comes out through the captured
        // result.
        const bool writes = writesKeychain([&] {
            result = c.accessibility ? DKKeychainUtils::storeUsername("key", "new", kService, c.updateExisting,
                                                                      *c.accessibility, &error)
                                     : DKKeychainUtils::storeUsername("key", "new", kService, c.updateExisting, &error);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(codeOf(error), c.code);
        EXPECT_EQ(stored("key"), c.after);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(DKKeychainUtilsTest, DeleteAndPurge) {
    addRawItem("a", "1", kSecAttrAccessibleWhenUnlocked);
    addRawItem("b", "2", kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
    std::shared_ptr<NSError> error = staleError();
    // An item of a second service, there to show that the purge below keeps to its own service.
    ASSERT_TRUE(DKKeychainUtils::storeUsername("other", "3", "other.service", false, &error));

    EXPECT_TRUE(DKKeychainUtils::deleteItemForUsername("a", kService, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(stored("a"), "(none)");
    EXPECT_EQ(stored("b"), "2|" + kService + "|" + kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
    // Deleting the same account again is a failure with a status, not a silent success.
    EXPECT_FALSE(DKKeychainUtils::deleteItemForUsername("a", kService, &error));
    EXPECT_EQ(codeOf(error), errSecItemNotFound);

    // Only "b" is left for this service. It has the device-only accessibility, so the purge is not
    // limited to items of the default one.
    EXPECT_TRUE(DKKeychainUtils::purgeItemsForServiceName(kService, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(stored("b"), "(none)");
    EXPECT_EQ(DKKeychainUtils::getPasswordForUsername("other", "other.service", &error), "3");
    // A purge that finds nothing fails, even though the keychain still holds the other service's
    // item.
    EXPECT_FALSE(DKKeychainUtils::purgeItemsForServiceName(kService, &error));
    EXPECT_EQ(codeOf(error), errSecItemNotFound);
}

// A keychain that cannot be read answers every call with its status, except a
// call with a missing argument, which fails before the keychain is asked.
TEST_F(DKKeychainUtilsTest, MissingArgumentsFailBeforeTheKeychainAndOtherStatusesPassThrough) {
    // mkdir makes one level at a time, and the assertion also needs the home folder not to exist
    // before this point.
    ASSERT_EQ(::mkdir(home().c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home() + "/Library").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home() + "/Library/Keychains").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(keychainFile().c_str(), 0700), 0);  // a folder where the file belongs

    using Call = std::function<bool(std::shared_ptr<NSError>*)>;
    const std::optional<std::string> none;
    struct Case {
        const char* what;
        // Every call is reduced to a bool, lookups by whether they have a value, so a single
        // expectation fits all the rows.
        Call call;
        long code;
    };
    // The order of the checks shows in the codes: "store without value" answers the missing
    // argument, while "store" with the same key and service gets as far as the keychain and
    // answers errSecIO.
    const Case cases[] = {
        {"lookup without user name",
         [&](auto* e) { return DKKeychainUtils::getPasswordForUsername(none, kService, e).has_value(); },
         DKKeychainUtilsMissingArgument},
        {"lookup without service",
         [&](auto* e) { return DKKeychainUtils::getPasswordForUsername("key", none, e).has_value(); },
         DKKeychainUtilsMissingArgument},
        {"store without user name",
         [&](auto* e) { return DKKeychainUtils::storeUsername(none, "v", kService, true, e); },
         DKKeychainUtilsMissingArgument},
        {"store without value", [&](auto* e) { return DKKeychainUtils::storeUsername("key", none, kService, true, e); },
         DKKeychainUtilsMissingArgument},
        {"store without service",
         [&](auto* e) {
             // This row takes the overload with an accessibility, so the argument check is covered
             // there as well.
             return DKKeychainUtils::storeUsername("key", "v", none, true, kSecAttrAccessibleWhenUnlocked, e);
         },
         DKKeychainUtilsMissingArgument},
        {"delete without user name", [&](auto* e) { return DKKeychainUtils::deleteItemForUsername(none, kService, e); },
         DKKeychainUtilsMissingArgument},
        {"delete without service", [&](auto* e) { return DKKeychainUtils::deleteItemForUsername("key", none, e); },
         DKKeychainUtilsMissingArgument},
        {"purge without service", [&](auto* e) { return DKKeychainUtils::purgeItemsForServiceName(none, e); },
         DKKeychainUtilsMissingArgument},
        {"lookup", [&](auto* e) { return DKKeychainUtils::getPasswordForUsername("key", kService, e).has_value(); },
         errSecIO},
        {"store", [&](auto* e) { return DKKeychainUtils::storeUsername("key", "v", kService, true, e); }, errSecIO},
        {"delete", [&](auto* e) { return DKKeychainUtils::deleteItemForUsername("key", kService, e); }, errSecIO},
        {"purge", [&](auto* e) { return DKKeychainUtils::purgeItemsForServiceName(kService, e); }, errSecIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts out empty, so an error found afterwards was set by this call.
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(c.call(&error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), "DKKeychainUtilsErrorDomain");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_FALSE(c.call(nullptr));  // the error slot is optional
    }
}

}  // namespace DKKeychainUtilsTests
