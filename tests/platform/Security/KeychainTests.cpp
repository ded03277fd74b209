// The keychain store: every query and status of the generic-password items,
// and the file that keeps them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/Environment.h"

namespace {

// A null service or account leaves its key out, which widens a search to every value of it. Each
// call builds a new dictionary, so callers may go on changing the one they get.
std::shared_ptr<NSMutableDictionary> item(const char* service, const char* account) {
    auto query = NSMutableDictionary::dictionary();
    query->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
    if (service) query->setObjectForKey(NSStr(service), kSecAttrService);
    if (account) query->setObjectForKey(NSStr(account), kSecAttrAccount);
    return query;
}

// Changes the dictionary it is given and returns that same one, so calls can be nested; a query
// kept in a variable would keep the added key. A key already present is replaced, which is how a
// case below swaps the item class.
std::shared_ptr<NSMutableDictionary> with(std::shared_ptr<NSMutableDictionary> query, const std::string& key,
                                          const id& value) {
    query->setObjectForKey(value, key);
    return query;
}

// The terminating zero is not stored, so the text read back compares equal to the original.
std::shared_ptr<NSData> bytes(const char* text) { return NSData::dataWithBytes(text, std::strlen(text)); }

// Anything that is not data, a null value included, gives "(no data)", which keeps it apart from
// data of zero length, shown as an empty string.
std::string textOf(const id& value) {
    auto data = as<NSData>(value);
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(no data)";
}

}  // namespace

// Gives each test the same four items in a home directory of its own, so a test may delete items
// or damage the file without affecting the next.
class KeychainTest : public TemporaryHomeTest {
protected:
    void SetUp() override {
        // Must come before the first add, since the items are kept in a file under the temporary
        // home.
        TemporaryHomeTest::SetUp();
        // Two items of the service "app", one of "kit", one without data.
        ASSERT_EQ(
            SecItemAdd(with(with(item("app", "anna"), kSecValueData, bytes("token-a")), kSecAttrLabel, NSStr("A")),
                       nullptr),
            errSecSuccess);
        // This item names its accessibility, while "anna" names none and is expected to read back
        // as when-unlocked. The two let the tests tell a stored value from the default.
        ASSERT_EQ(SecItemAdd(with(with(item("app", "bo"), kSecValueData, bytes("token-b")), kSecAttrAccessible,
                                  NSStr(kSecAttrAccessibleAfterFirstUnlock)),
                             nullptr),
                  errSecSuccess);
        ASSERT_EQ(SecItemAdd(with(item("kit", "user"), kSecValueData, bytes("kit-data")), nullptr), errSecSuccess);
        ASSERT_EQ(SecItemAdd(item("kit", "empty"), nullptr), errSecSuccess);
    }
};

TEST_F(KeychainTest, EveryQueryAndStatus) {
    auto returnData = [](std::shared_ptr<NSMutableDictionary> q) { return with(q, kSecReturnData, NSBool(true)); };
    auto returnAttributes = [](std::shared_ptr<NSMutableDictionary> q) {
        return with(q, kSecReturnAttributes, NSBool(true));
    };
    // One row of the table: a call, the status it must return and a text form of what it hands
    // back. Calls that have no use for the result ignore the pointer, which leaves the result null
    // and its text empty.
    struct Case {
        const char* what;
        std::function<OSStatus(id*)> call;
        OSStatus status;
        std::string result;  // what the result shows, "" for none
    };
    const std::vector<Case> cases = {
        {"data of an item", [&](id* r) { return SecItemCopyMatching(returnData(item("app", "anna")), r); },
         errSecSuccess, "token-a"},
        {"attributes of an item", [&](id* r) { return SecItemCopyMatching(returnAttributes(item("app", "anna")), r); },
         errSecSuccess, "service=app account=anna label=A accessible=when-unlocked data=no"},
        {"attributes and data",
         [&](id* r) { return SecItemCopyMatching(returnData(returnAttributes(item("app", "bo"))), r); }, errSecSuccess,
         "service=app account=bo label=- accessible=after-first-unlock data=token-b"},
        {"item added without data", [&](id* r) { return SecItemCopyMatching(returnData(item("kit", "empty")), r); },
         errSecSuccess, "(no data)"},
        {"every item of a service",
         [&](id* r) {
             // Without an account the query fits both "anna" and "bo", and the limit asks for all
             // matches, so the result is an array; only its count is compared.
             return SecItemCopyMatching(
                 with(returnAttributes(item("app", nullptr)), kSecMatchLimit, NSStr(kSecMatchLimitAll)), r);
         },
         errSecSuccess, "2 items"},
        {"existence only", [&](id* r) { return SecItemCopyMatching(item("kit", "user"), r); }, errSecSuccess, ""},
        {"not found", [&](id* r) { return SecItemCopyMatching(returnData(item("app", "nobody")), r); },
         errSecItemNotFound, ""},
        {"duplicate add",
         [&](id*) { return SecItemAdd(with(item("app", "anna"), kSecValueData, bytes("x")), nullptr); },
         errSecDuplicateItem, ""},
        {"add without an account", [&](id*) { return SecItemAdd(item("app", nullptr), nullptr); }, errSecParam, ""},
        {"another item class",
         [&](id*) { return SecItemCopyMatching(with(item("app", "anna"), kSecClass, NSStr("certificate")), nullptr); },
         errSecParam, ""},
        {"a query without a class",
         [&](id*) {
             // Built by hand because item() always puts the class in.
             return SecItemCopyMatching(NSDictionary::dictionaryWithPairs({{NSStr(kSecAttrService), NSStr("app")}}),
                                        nullptr);
         },
         errSecParam, ""},
        {"a value of the wrong kind",
         [&](id*) { return SecItemAdd(with(item("app", "cy"), kSecValueData, NSStr("text")), nullptr); }, errSecParam,
         ""},
        {"an unknown accessibility",
         [&](id*) { return SecItemAdd(with(item("app", "cy"), kSecAttrAccessible, NSStr("sometimes")), nullptr); },
         errSecParam, ""},
        {"a nil query", [&](id* r) { return SecItemCopyMatching(nullptr, r); }, errSecParam, ""},
        {"update of a missing item",
         [&](id*) {
             return SecItemUpdate(item("app", "nobody"),
                                  with(NSMutableDictionary::dictionary(), kSecValueData, bytes("x")));
         },
         errSecItemNotFound, ""},
        {"update matching on accessibility",
         [&](id*) {
             // Accessibility in the query is a condition, not a change: "anna" was stored as
             // when-unlocked, so nothing matches and her data stays "token-a".
             return SecItemUpdate(with(item("app", "anna"), kSecAttrAccessible, NSStr(kSecAttrAccessibleAlways)),
                                  with(NSMutableDictionary::dictionary(), kSecValueData, bytes("x")));
         },
         errSecItemNotFound, ""},
        {"update that moves the item",
         [&](id*) {
             // Service and account together identify an item, so a new account among the changes
             // is refused, even though the item exists and "z" is free.
             return SecItemUpdate(item("app", "anna"),
                                  with(NSMutableDictionary::dictionary(), kSecAttrAccount, NSStr("z")));
         },
         errSecParam, ""},
        {"delete of a missing item", [&](id*) { return SecItemDelete(item("app", "nobody")); }, errSecItemNotFound, ""},
    };
    // The cases share one store. Each add, update and delete among them is expected to fail, so
    // the four items stay as set up and the order of the cases does not matter. A new case that
    // succeeds in changing the store would break this.
    for (const auto& c : cases) {
        id result;
        EXPECT_EQ(c.call(&result), c.status) << c.what;
        std::string shown;
        // The kind of the result picks its text form: a dictionary is spelled out, an array is
        // counted, and what remains is read as data.
        if (auto attributes = as<NSDictionary>(result)) {
            auto get = [&](const std::string& key) {
                auto text = as<NSString>(attributes->objectForKey(key));
                // An attribute that is absent shows as "-", as the label of "bo" does.
                return text ? text->text() : std::string("-");
            };
            shown = "service=" + get(kSecAttrService) + " account=" + get(kSecAttrAccount) +
                    " label=" + get(kSecAttrLabel) + " accessible=" + get(kSecAttrAccessible) + " data=" +
                    (attributes->objectForKey(kSecValueData) ? textOf(attributes->objectForKey(kSecValueData)) : "no");
        } else if (auto list = as<NSArray>(result)) {
            shown = std::to_string(list->count()) + " items";
        } else if (c.status == errSecSuccess && c.result != "") {
            // Guarded because a null result would read as "(no data)": failed calls and the
            // existence check must show nothing, while the item added without data must show just
            // that.
            shown = textOf(result);
        }
        EXPECT_EQ(shown, c.result) << c.what;
    }
}

TEST_F(KeychainTest, UpdateAndDelete) {
    auto changes = NSMutableDictionary::dictionary();
    changes->setObjectForKey(bytes("new-token"), kSecValueData);
    changes->setObjectForKey(NSStr("B"), kSecAttrLabel);
    // The counterpart of the failed match above: here the accessibility agrees with the stored
    // one, so the update goes through.
    auto matchingAccessibility = with(item("app", "bo"), kSecAttrAccessible, NSStr(kSecAttrAccessibleAfterFirstUnlock));
    ASSERT_EQ(SecItemUpdate(matchingAccessibility, changes), errSecSuccess);
    id result;
    ASSERT_EQ(SecItemCopyMatching(with(item("app", "bo"), kSecReturnData, NSBool(true)), &result), errSecSuccess);
    EXPECT_EQ(textOf(result), "new-token");

    EXPECT_EQ(SecItemDelete(item("kit", "user")), errSecSuccess);
    // With a null result pointer the status alone tells whether the item exists.
    EXPECT_EQ(SecItemCopyMatching(item("kit", "user"), nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemCopyMatching(item("kit", "empty"), nullptr), errSecSuccess) << "the other item of the service";
    // Leaving out the account deletes both "app" items in one call; the checks after it make sure
    // that "kit" is untouched.
    EXPECT_EQ(SecItemDelete(item("app", nullptr)), errSecSuccess) << "every item of a service";
    EXPECT_EQ(SecItemCopyMatching(item("app", "anna"), nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemCopyMatching(item("app", "bo"), nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemCopyMatching(item("kit", "empty"), nullptr), errSecSuccess);
}

TEST_F(KeychainTest, ItemsLiveInAPrivateFileUnderLibrary) {
    const std::string file = home() + "/Library/Keychains/keychain.plist";
    // Only the owner may read or write the file.
    EXPECT_EQ(permissionsOf(file), 0600u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // file's first six bytes.
    EXPECT_EQ(readText(file).rfind("bplist", 0), 0u) << "a binary property list";
    // A damaged file reads as no items; adding writes a fresh one.
    writeText(file, "garbage");
    // SetUp stored "anna", so not finding her shows that the lookup goes by the file's present
    // content and that damage is not reported as a different error.
    EXPECT_EQ(SecItemCopyMatching(item("app", "anna"), nullptr), errSecItemNotFound);
    // Succeeds rather than reporting a duplicate, because the earlier "anna" went with the damaged
    // content.
    EXPECT_EQ(SecItemAdd(with(item("app", "anna"), kSecValueData, bytes("again")), nullptr), errSecSuccess);
    // Checked again because the file has been written anew since the first check.
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(SecItemCopyMatching(item("app", "anna"), nullptr), errSecSuccess);
}
