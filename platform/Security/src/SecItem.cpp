/*
 * Keeps generic-password items in a property list that is read afresh on every call and written
 * back whole after a change. Each public function turns its dictionaries into Query values,
 * refusing malformed ones before the file is touched, then takes the process-wide lock, loads the
 * items and works on that local list. Functions that change the list save it before they report
 * success. No list survives a call, so a failed save leaves no altered copy in memory.
 */
#include "Security/SecItem.h"

#include <mutex>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

// The class, attribute and data keys are also the keys of each entry in the file, and the
// accessibility values are stored there too. Changing one of these strings would make values
// already stored under it unreadable.
const std::string kSecClass = "class";
const std::string kSecAttrService = "service";
const std::string kSecAttrAccount = "account";
const std::string kSecAttrLabel = "label";
const std::string kSecAttrAccessible = "accessible";
const std::string kSecValueData = "data";
const std::string kSecReturnData = "return-data";
const std::string kSecReturnAttributes = "return-attributes";
const std::string kSecMatchLimit = "match-limit";
const std::string kSecClassGenericPassword = "generic-password";
const std::string kSecMatchLimitOne = "one";
const std::string kSecMatchLimitAll = "all";
const std::string kSecAttrAccessibleWhenUnlocked = "when-unlocked";
const std::string kSecAttrAccessibleAfterFirstUnlock = "after-first-unlock";
const std::string kSecAttrAccessibleAlways = "always";
const std::string kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "when-unlocked-this-device-only";
const std::string kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "after-first-unlock-this-device-only";
const std::string kSecAttrAccessibleAlwaysThisDeviceOnly = "always-this-device-only";

namespace {

// One item as kept in the file: the text attributes and the data (absent when none).
struct Item {
    // Service and account are set in every item that load returns, so callers use them unchecked;
    // label, accessible and data may be null.
    std::shared_ptr<NSString> service, account, label, accessible;
    std::shared_ptr<NSData> data;
};

// What a query asks about.
struct Query {
    std::shared_ptr<NSString> service, account, label, accessible;
    std::shared_ptr<NSData> data;
    // Records that the data key was present, which lets searches refuse it and lets an update tell
    // new data from none given.
    bool hasData = false;
    bool returnData = false;
    bool returnAttributes = false;
    bool all = false;
};

std::mutex& keychainMutex() {
    // Allocated once and never deleted, so a keychain call made while static objects are being
    // destroyed at exit still finds a live mutex.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::string folderPath() { return NSHomeDirectory()->text() + "/Library/Keychains"; }
std::string filePath() { return folderPath() + "/keychain.plist"; }

bool isAccessibility(const std::string& value) {
    for (const auto* known :
         {&kSecAttrAccessibleWhenUnlocked, &kSecAttrAccessibleAfterFirstUnlock, &kSecAttrAccessibleAlways,
          &kSecAttrAccessibleWhenUnlockedThisDeviceOnly, &kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly,
          &kSecAttrAccessibleAlwaysThisDeviceOnly}) {
        if (*known == value) return true;
    }
    return false;
}

// Reads the query's keys; false for anything malformed.
bool parse(const std::shared_ptr<NSDictionary>& dictionary, bool needClass, Query& query) {
    if (!dictionary) return false;
    // Each key overwrites this flag, so enumeration has to stop at the first failure; otherwise a
    // later valid key would turn a malformed query into an accepted one.
    bool ok = true;
    bool sawClass = false;
    dictionary->enumerateKeysAndObjects([&](const id& keyObject, const id& value, bool& stop) {
        auto key = as<NSString>(keyObject);
        auto text = as<NSString>(value);
        auto number = as<NSNumber>(value);
        const std::string name = key ? key->text() : std::string();
        if (name == kSecClass) {
            sawClass = true;
            ok = text && text->text() == kSecClassGenericPassword;
        } else if (name == kSecAttrService) {
            ok = text != nullptr;
            query.service = text;
        } else if (name == kSecAttrAccount) {
            ok = text != nullptr;
            query.account = text;
        } else if (name == kSecAttrLabel) {
            ok = text != nullptr;
            query.label = text;
        } else if (name == kSecAttrAccessible) {
            ok = text && isAccessibility(text->text());
            query.accessible = text;
        } else if (name == kSecValueData) {
            query.data = as<NSData>(value);
            query.hasData = true;
            ok = query.data != nullptr;
        } else if (name == kSecReturnData) {
            ok = number != nullptr;
            query.returnData = number && number->boolValue();
        } else if (name == kSecReturnAttributes) {
            ok = number != nullptr;
            query.returnAttributes = number && number->boolValue();
        } else if (name == kSecMatchLimit) {
            ok = text && (text->text() == kSecMatchLimitOne || text->text() == kSecMatchLimitAll);
            query.all = ok && text->text() == kSecMatchLimitAll;
        } else {
            // An unknown key fails the whole query instead of being ignored, so a misspelt
            // attribute cannot silently widen what an update or a delete matches.
            ok = false;
        }
        if (!ok) stop = true;
    });
    // An update's change set is parsed without needing the class; if it names one, the value is
    // still checked above.
    return ok && (sawClass || !needClass);
}

// The stored items; false when the file exists but cannot be read at all.
bool load(std::vector<Item>& items) {
    auto manager = NSFileManager::defaultManager();
    // No file yet is the normal state before the first add and counts as an empty keychain, not as
    // an error.
    if (!manager->fileExistsAtPath(filePath())) return true;
    auto bytes = manager->contentsAtPath(filePath());
    if (!bytes) return false;
    auto list = as<NSArray>(NSPropertyListSerialization::propertyListWithData(bytes, 0));
    if (!list) return true;  // a damaged file holds no items
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto entry = as<NSDictionary>(list->objectAtIndex(i));
        if (!entry) continue;
        Item item{as<NSString>(entry->objectForKey(kSecAttrService)),
                  as<NSString>(entry->objectForKey(kSecAttrAccount)), as<NSString>(entry->objectForKey(kSecAttrLabel)),
                  as<NSString>(entry->objectForKey(kSecAttrAccessible)),
                  as<NSData>(entry->objectForKey(kSecValueData))};
        // Entries without a service or an account are dropped, since together these identify an
        // item. A dropped entry also disappears from the file at the next save.
        if (item.service && item.account) items.push_back(std::move(item));
    }
    return true;
}

// Leaves the data out on purpose: save adds it for the file, and SecItemCopyMatching adds it only
// when the query asked for it.
std::shared_ptr<NSMutableDictionary> attributesOf(const Item& item) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObjectForKey(NSStr(kSecClassGenericPassword), kSecClass);
    attributes->setObjectForKey(item.service, kSecAttrService);
    attributes->setObjectForKey(item.account, kSecAttrAccount);
    if (item.label) attributes->setObjectForKey(item.label, kSecAttrLabel);
    if (item.accessible) attributes->setObjectForKey(item.accessible, kSecAttrAccessible);
    return attributes;
}

bool save(const std::vector<Item>& items) {
    std::vector<id> list;
    for (const auto& item : items) {
        auto entry = attributesOf(item);
        if (item.data) entry->setObjectForKey(item.data, kSecValueData);
        list.push_back(entry);
    }
    auto bytes = NSPropertyListSerialization::dataWithPropertyList(NSArray::arrayWithObjects(std::move(list)),
                                                                   NSPropertyListBinaryFormat_v1_0, 0);
    auto manager = NSFileManager::defaultManager();
    if (!bytes) return false;
    // The modes are octal: 0700 gives the folder to its owner alone, and 0600 (4 + 2, read and
    // write) does the same for the file.
    auto owner = NSDictionary::dictionaryWithPairs({{NSStr(NSFilePosixPermissions), NSNumber::numberWithInt(0700)}});
    if (!manager->createDirectoryAtPath(folderPath(), true, owner, nullptr)) return false;
    auto mode = NSDictionary::dictionaryWithPairs({{NSStr(NSFilePosixPermissions), NSNumber::numberWithInt(0600)}});
    return manager->createFileAtPath(filePath(), bytes, mode);
}

// A null wanted value is a wildcard, but a named one never matches an item that lacks the
// attribute.
bool same(const std::shared_ptr<NSString>& wanted, const std::shared_ptr<NSString>& value) {
    return !wanted || (value && wanted->isEqualToString(value));
}

// A query naming only service "mail" matches both mail/ann and mail/bob; adding account "ann"
// leaves the first. A query naming none of the four attributes matches every item.
bool matches(const Query& query, const Item& item) {
    return same(query.service, item.service) && same(query.account, item.account) && same(query.label, item.label) &&
           same(query.accessible, item.accessible);
}

}  // namespace

OSStatus SecItemAdd(const std::shared_ptr<NSDictionary>& attributes, id* result) {
    if (result) *result = nullptr;
    Query query;
    if (!parse(attributes, true, query) || !query.service || !query.account) return errSecParam;
    std::lock_guard lock(keychainMutex());
    std::vector<Item> items;
    if (!load(items)) return errSecIO;
    // Only service and account decide what is a duplicate: an add with a different label or
    // accessibility is still refused.
    for (const auto& item : items) {
        if (item.service->isEqualToString(query.service) && item.account->isEqualToString(query.account)) {
            return errSecDuplicateItem;
        }
    }
    // Without a given accessibility the item is stored as when-unlocked, so a later query naming
    // that value finds it.
    Item item{query.service, query.account, query.label,
              query.accessible ? query.accessible : NSStr(kSecAttrAccessibleWhenUnlocked), query.data};
    items.push_back(item);
    if (!save(items)) return errSecIO;
    if (result && query.returnAttributes) *result = attributesOf(item);
    return errSecSuccess;
}

OSStatus SecItemCopyMatching(const std::shared_ptr<NSDictionary>& query, id* result) {
    if (result) *result = nullptr;
    Query parsed;
    // Data can be returned but not searched by, so a query that carries it is refused.
    if (!parse(query, true, parsed) || parsed.hasData) return errSecParam;
    std::lock_guard lock(keychainMutex());
    std::vector<Item> items;
    if (!load(items)) return errSecIO;
    std::vector<id> answers;
    for (const auto& item : items) {
        if (!matches(parsed, item)) continue;
        id answer;
        if (parsed.returnAttributes) {
            auto attributes = attributesOf(item);
            if (parsed.returnData && item.data) attributes->setObjectForKey(item.data, kSecValueData);
            answer = attributes;
        } else if (parsed.returnData) {
            answer = item.data;
        }
        // A null answer, from an item without data or a query that asked for nothing back, becomes
        // NSNull. That keeps one answer per match, so an empty list means no match; in an array
        // result the NSNull stays, while a single result turns it back into null.
        answers.push_back(answer ? answer : id(NSNull::null()));
        if (!parsed.all) break;
    }
    if (answers.empty()) return errSecItemNotFound;
    // With neither return flag the call only tests for existence: the status says whether a match
    // was found, and the result stays null.
    if (result && (parsed.returnData || parsed.returnAttributes)) {
        if (parsed.all) {
            *result = NSArray::arrayWithObjects(std::move(answers));
        } else {
            *result = answers.front()->valueKind() == NSValueKind::Null ? nullptr : answers.front();
        }
    }
    return errSecSuccess;
}

OSStatus SecItemUpdate(const std::shared_ptr<NSDictionary>& query,
                       const std::shared_ptr<NSDictionary>& attributesToUpdate) {
    Query parsed, changes;
    if (!parse(query, true, parsed) || parsed.hasData || parsed.returnData || parsed.returnAttributes) {
        return errSecParam;
    }
    // Service and account cannot be changed here, so an update can never give two items the same
    // identity.
    if (!parse(attributesToUpdate, false, changes) || changes.service || changes.account || changes.returnData ||
        changes.returnAttributes) {
        return errSecParam;
    }
    std::lock_guard lock(keychainMutex());
    std::vector<Item> items;
    if (!load(items)) return errSecIO;
    bool found = false;
    for (auto& item : items) {
        if (!matches(parsed, item)) continue;
        found = true;
        // Only what the change set names is overwritten: a set with just a label leaves each
        // match's data and accessibility as they were.
        if (changes.hasData) item.data = changes.data;
        if (changes.label) item.label = changes.label;
        if (changes.accessible) item.accessible = changes.accessible;
    }
    // Nothing matched, so the file is not rewritten.
    if (!found) return errSecItemNotFound;
    if (!save(items)) return errSecIO;
    return errSecSuccess;
}

OSStatus SecItemDelete(const std::shared_ptr<NSDictionary>& query) {
    Query parsed;
    if (!parse(query, true, parsed) || parsed.hasData || parsed.returnData || parsed.returnAttributes) {
        return errSecParam;
    }
    std::lock_guard lock(keychainMutex());
    std::vector<Item> items;
    if (!load(items)) return errSecIO;
    const auto before = items.size();
    // Every match goes, whatever match limit the query gives: of three items with two matching,
    // one is left. An unchanged size means nothing matched, and the file is then left alone.
    std::erase_if(items, [&](const Item& item) { return matches(parsed, item); });
    if (items.size() == before) return errSecItemNotFound;
    if (!save(items)) return errSecIO;
    return errSecSuccess;
}
