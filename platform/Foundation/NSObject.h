// The root of the object model: reference-counted objects with identity,
// equality, hashing, a description and key-value coding entry points.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class NSObject;
class NSString;

// An object reference. nil is the null pointer.
using id = std::shared_ptr<NSObject>;

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject() = default;

    // The class name as the runtime reports it ("NSString", "JCArray").
    virtual std::string className() const;
    // A readable description; "<ClassName: 0x...>" unless a class overrides it.
    virtual std::shared_ptr<NSString> description() const;
    // The description as UTF-8 text.
    std::string descriptionText() const;

    // Equality used by collections: identity, or equals() for another object.
    bool isEqual(const NSObject* other) const { return other == this || (other && equals(*other)); }
    template <class T>
    bool isEqual(const std::shared_ptr<T>& other) const { return isEqual(static_cast<const NSObject*>(other.get())); }
    // Equal objects have equal hashes.
    virtual std::size_t hash() const;

    // Key-value coding. The defaults raise NSUndefinedKeyException.
    virtual id valueForKey(const std::string& key);
    virtual void setValueForKey(const id& value, const std::string& key);

    // A strong reference to this object (it must be owned by a shared_ptr).
    id self() { return shared_from_this(); }
    std::shared_ptr<const NSObject> self() const { return shared_from_this(); }

protected:
    // Value equality with another object (never this one); false by default.
    // Classes that override it override hash() to match.
    virtual bool equals(const NSObject& other) const;
    // Raises NSUndefinedKeyException for a key this class does not know.
    [[noreturn]] void undefinedKey(const std::string& key) const;
};

// Runtime kind tests and casts, the isKindOfClass: idiom.
template <class T>
inline bool isKind(const NSObject* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}
template <class T>
inline bool isKind(const id& object) {
    return dynamic_cast<const T*>(object.get()) != nullptr;
}
template <class T, class U>
inline std::shared_ptr<T> as(const std::shared_ptr<U>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

// Identity and equality helpers for nil-safe comparisons.
inline bool isEqualObjects(const NSObject* a, const NSObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(b);
}
inline bool isEqualObjects(const id& a, const id& b) { return isEqualObjects(a.get(), b.get()); }

// Hash and equality functors for unordered containers keyed by objects.
struct NSObjectHash {
    std::size_t operator()(const id& o) const { return o ? o->hash() : 0; }
};
struct NSObjectEqual {
    bool operator()(const id& a, const id& b) const { return isEqualObjects(a, b); }
};
