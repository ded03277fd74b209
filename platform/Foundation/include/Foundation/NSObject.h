// The root of the object model: reference-counted objects with identity,
// equality, hashing, a description and key-value coding entry points.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSForward.h"

class NSKeyValueObserver;
class NSKeyValueObservationInfo;

// The value class an object belongs to, as serialisers (property lists, keyed
// archives, JSON, descriptions) tell values apart: one switch over valueKind(),
// with no default, handles every kind, and the compiler names each switch that
// misses a kind when one is added. An object of kind String is an NSString (or a
// subclass), Number an NSNumber, and so on; Other is everything else.
enum class NSValueKind : uint8_t {
    String,      // NSString
    Number,      // NSNumber
    Data,        // NSData
    Date,        // NSDate
    Array,       // NSArray
    Dictionary,  // NSDictionary
    Set,         // NSSet
    Null,        // NSNull
    UID,         // NSPropertyListUID, an object reference inside a keyed archive
    Other,
};

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    // The class name as the runtime reports it ("NSString", "JCArray").
    virtual std::string className() const;
    // The value class this object belongs to; Other unless it is one. Only the
    // value classes override it (finally), so subclasses inherit their kind.
    virtual NSValueKind valueKind() const noexcept { return NSValueKind::Other; }
    // A readable description; "<ClassName: 0x...>" unless a class overrides it.
    virtual std::shared_ptr<NSString> description() const;
    // The description as UTF-8 text.
    std::string descriptionText() const;

    // Equality used by collections: identity, or equals() for another object.
    bool isEqual(const NSObject* other) const { return other == this || (other && equals(*other)); }
    template <class T>
    bool isEqual(const std::shared_ptr<T>& other) const {
        return isEqual(static_cast<const NSObject*>(other.get()));
    }
    // Equal objects have equal hashes.
    virtual std::size_t hash() const;

    // Key-value coding. The defaults raise NSUndefinedKeyException.
    virtual id valueForKey(const std::string& key);
    virtual void setValueForKey(const id& value, const std::string& key);
    // A dotted key path ("route.booking.reference"): valueForKey of each key on
    // the value the previous one gave; nil as soon as a step before the last
    // gives nil or NSNull (a missing to-one, a JSON null).
    id valueForKeyPath(const std::string& keyPath);

    // Key-value observing. Options, change keys and the observer interface are in
    // Foundation/NSKeyValueObserving.h. Observers are held weakly; notices run on
    // the thread that announces the change.
    void addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath, unsigned options,
                     void* context);
    // Removes the most recent matching registration; raises NSRangeException when there is none.
    void removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath);
    void removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath, void* context);
    // Brackets a change of a key; pairs may nest (for several keys, or the same key twice).
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);
    // Whether setAndNotify announces changes of the key (true unless a class opts out).
    virtual bool automaticallyNotifiesObserversForKey(const std::string& key) const;
    // Keys and key paths whose changes also change the value of key (none by default).
    virtual std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const;

    // Associated objects: values attached to this object under a key (the
    // address of something of the caller's, usually a static), held strongly
    // until the key gets another value or nil, or until this object is destroyed.
    // Callable from any thread.
    void setAssociatedObject(const void* key, const id& value);
    // The value under key; nil when there is none.
    id associatedObject(const void* key) const;

    // A strong reference to this object (it must be owned by a shared_ptr).
    id self() { return shared_from_this(); }
    std::shared_ptr<const NSObject> self() const { return shared_from_this(); }

protected:
    // Value equality with another object (never this one); false by default.
    // Classes that override it override hash() to match.
    virtual bool equals(const NSObject& other) const;
    // Raises NSUndefinedKeyException for a key this class does not know.
    [[noreturn]] void undefinedKey(const char* selector, const std::string& key) const;

    // The setter of an observable property: stores value in member between the
    // will- and did-change notices of key, on every assignment, equal or not.
    template <class T, class V>
    void setAndNotify(const std::string& key, T& member, V&& value) {
        if (!automaticallyNotifiesObserversForKey(key)) {
            member = std::forward<V>(value);
            return;
        }
        willChangeValueForKey(key);
        member = std::forward<V>(value);
        didChangeValueForKey(key);
    }

private:
    friend class NSKeyValueObservationInfo;
    static void releaseObservationInfo(NSKeyValueObservationInfo* info);
    // The object's side table: its observers and its associated objects, made
    // on first use and released with the object.
    std::atomic<NSKeyValueObservationInfo*> observationInfo_{nullptr};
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
