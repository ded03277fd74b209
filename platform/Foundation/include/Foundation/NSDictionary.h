// Key-to-object tables. Keys are compared with isEqual and hash. count(),
// objectForKey() and enumerateKeysAndObjects() are the primitives; subclasses
// with their own storage override them (and the mutating primitives of
// NSMutableDictionary). Enumeration order is unspecified.
#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSMutableDictionary;

class NSDictionary : public NSObject {
public:
    using Storage = std::unordered_map<id, id, NSObjectHash, NSObjectEqual>;
    using Visitor = std::function<void(const id& key, const id& object, bool& stop)>;

    NSDictionary() = default;
    explicit NSDictionary(Storage entries) : entries_(std::move(entries)) {}

    static std::shared_ptr<NSDictionary> dictionary();
    // Later pairs replace earlier ones with an equal key; a nil key or object raises NSInvalidArgumentException.
    static std::shared_ptr<NSDictionary> dictionaryWithPairs(std::initializer_list<std::pair<id, id>> pairs);
    static std::shared_ptr<NSDictionary> dictionaryWithObjectsForKeys(const std::vector<id>& objects,
                                                                      const std::vector<id>& keys);
    static std::shared_ptr<NSDictionary> dictionaryWithDictionary(const NSDictionary& other);

    // Primitives.
    virtual std::size_t count() const;
    virtual id objectForKey(const id& key) const;
    virtual void enumerateKeysAndObjects(const Visitor& visit) const;

    // Lookup by a text key.
    id objectForKey(std::string_view key) const;
    id objectForKey(const char* key) const { return objectForKey(std::string_view(key)); }
    std::shared_ptr<NSArray> allKeys() const;
    std::shared_ptr<NSArray> allValues() const;
    std::shared_ptr<NSArray> allKeysForObject(const id& object) const;
    bool isEqualToDictionary(const NSDictionary* other) const;

    std::shared_ptr<NSDictionary> copy() const;
    std::shared_ptr<NSMutableDictionary> mutableCopy() const;

    // Key-value coding reads the entry for the key.
    id valueForKey(const std::string& key) override { return objectForKey(std::string_view(key)); }

    std::string className() const override { return "NSDictionary"; }
    NSValueKind valueKind() const noexcept final { return NSValueKind::Dictionary; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override { return count(); }

protected:
    bool equals(const NSObject& other) const override;
    Storage entries_;
};

class NSMutableDictionary : public NSDictionary {
public:
    using NSDictionary::NSDictionary;
    static std::shared_ptr<NSMutableDictionary> dictionary();
    static std::shared_ptr<NSMutableDictionary> dictionaryWithCapacity(std::size_t capacity);
    static std::shared_ptr<NSMutableDictionary> dictionaryWithDictionary(const NSDictionary& other);

    // Mutating primitives. A nil key or object raises NSInvalidArgumentException.
    virtual void setObjectForKey(const id& object, const id& key);
    virtual void removeObjectForKey(const id& key);
    virtual void removeAllObjects();

    void setObjectForKey(const id& object, std::string_view key);
    void removeObjectForKey(std::string_view key);
    void addEntriesFromDictionary(const NSDictionary& other);
    // Key-value coding: a nil value removes the entry.
    void setValueForKey(const id& value, const std::string& key) override;

    std::string className() const override { return "NSMutableDictionary"; }
};
