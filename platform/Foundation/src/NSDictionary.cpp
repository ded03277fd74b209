/*
 * Implements a keyed collection over one table, entries_, in an immutable and a mutable form.
 * Whole-table reads such as copying, comparing and listing keys go through
 * enumerateKeysAndObjects, and single lookups go through objectForKey. Insertion into a mutable
 * dictionary funnels into setObjectForKey, which raises on a nil key or object, so a null lookup
 * result means that the key is absent. Copies are shallow: they get their own table but share the
 * key and value objects.
 */
#include "Foundation/NSDictionary.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "NSDescription.h"

std::shared_ptr<NSDictionary> NSDictionary::dictionary() { return std::make_shared<NSDictionary>(); }

std::shared_ptr<NSDictionary> NSDictionary::dictionaryWithPairs(std::initializer_list<std::pair<id, id>> pairs) {
    Storage entries;
    for (const auto& [key, object] : pairs) {
        if (!key || !object) {
            // Raising throws, so the first nil key or object abandons the whole construction and
            // no partial dictionary is returned.
            NSException::raise(
                NSInvalidArgumentException,
                std::string("*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil ") +
                    (key ? "object" : "key"));
        }
        // For a repeated key the last object wins, while the key object stored first stays in the
        // table.
        entries[key] = object;
    }
    return std::make_shared<NSDictionary>(std::move(entries));
}

std::shared_ptr<NSDictionary> NSDictionary::dictionaryWithObjectsForKeys(const std::vector<id>& objects,
                                                                         const std::vector<id>& keys) {
    if (objects.size() != keys.size()) {
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSDictionary initWithObjects:forKeys:]: count of objects (" +
                               std::to_string(objects.size()) + ") differs from count of keys (" +
                               std::to_string(keys.size()) + ")");
    }
    // Building through setObjectForKey applies its nil checks to each pair and lets a later
    // duplicate key replace the earlier object. The final copy turns the mutable scratch
    // dictionary into an immutable result.
    auto d = std::make_shared<NSMutableDictionary>();
    for (std::size_t i = 0; i < keys.size(); ++i) d->setObjectForKey(objects[i], keys[i]);
    return d->copy();
}

std::shared_ptr<NSDictionary> NSDictionary::dictionaryWithDictionary(const NSDictionary& other) { return other.copy(); }

std::size_t NSDictionary::count() const { return entries_.size(); }

id NSDictionary::objectForKey(const id& key) const {
    // A nil key is answered here with null, so reading is lenient where the setters raise.
    if (!key) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

// Visits entries in storage order until the visitor sets stop, which ends the loop after the
// current entry. The visitor must not add or remove entries of this dictionary, since the loop
// holds a live iterator into entries_.
void NSDictionary::enumerateKeysAndObjects(const Visitor& visit) const {
    bool stop = false;
    for (const auto& [key, object] : entries_) {
        visit(key, object, stop);
        if (stop) break;
    }
}

id NSDictionary::objectForKey(std::string_view key) const { return objectForKey(id(NSStr(key))); }

std::shared_ptr<NSArray> NSDictionary::allKeys() const {
    std::vector<id> keys;
    keys.reserve(count());
    enumerateKeysAndObjects([&](const id& key, const id&, bool&) { keys.push_back(key); });
    return std::make_shared<NSArray>(std::move(keys));
}

// As long as the dictionary is not changed in between, this walks entries_ in the same order as
// allKeys, so the value at index i belongs to the key at index i there.
std::shared_ptr<NSArray> NSDictionary::allValues() const {
    std::vector<id> values;
    values.reserve(count());
    enumerateKeysAndObjects([&](const id&, const id& object, bool&) { values.push_back(object); });
    return std::make_shared<NSArray>(std::move(values));
}

std::shared_ptr<NSArray> NSDictionary::allKeysForObject(const id& object) const {
    std::vector<id> keys;
    enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        if (isEqualObjects(value, object)) keys.push_back(key);
    });
    return std::make_shared<NSArray>(std::move(keys));
}

// With equal counts, checking one direction is enough, because keys are unique: if each key here
// is matched in other, other has no room for extra ones. For {a: 1, b: 2} against {a: 1, c: 3} the
// counts agree, but looking up b in other gives null, so the walk stops with false.
bool NSDictionary::isEqualToDictionary(const NSDictionary* other) const {
    if (!other) return false;
    if (other == this) return true;
    if (other->count() != count()) return false;
    bool equal = true;
    enumerateKeysAndObjects([&](const id& key, const id& object, bool& stop) {
        if (!isEqualObjects(other->objectForKey(key), object)) {
            equal = false;
            stop = true;
        }
    });
    return equal;
}

bool NSDictionary::equals(const NSObject& other) const {
    // The cast accepts subclasses, so a mutable and an immutable dictionary with the same entries
    // compare equal.
    auto* d = dynamic_cast<const NSDictionary*>(&other);
    return d && isEqualToDictionary(d);
}

std::shared_ptr<NSDictionary> NSDictionary::copy() const {
    Storage entries;
    entries.reserve(count());
    enumerateKeysAndObjects([&](const id& key, const id& object, bool&) { entries.emplace(key, object); });
    return std::make_shared<NSDictionary>(std::move(entries));
}

std::shared_ptr<NSMutableDictionary> NSDictionary::mutableCopy() const {
    auto d = std::make_shared<NSMutableDictionary>();
    enumerateKeysAndObjects([&](const id& key, const id& object, bool&) { d->setObjectForKey(object, key); });
    return d;
}

std::shared_ptr<NSString> NSDictionary::description() const {
    return NSString::stringWithText(NSDescription::describe(this, 0));
}

std::shared_ptr<NSMutableDictionary> NSMutableDictionary::dictionary() {
    return std::make_shared<NSMutableDictionary>();
}

std::shared_ptr<NSMutableDictionary> NSMutableDictionary::dictionaryWithCapacity(std::size_t capacity) {
    auto d = std::make_shared<NSMutableDictionary>();
    // Capacity only reserves room; the count starts at 0 and may grow past it.
    d->entries_.reserve(capacity);
    return d;
}

std::shared_ptr<NSMutableDictionary> NSMutableDictionary::dictionaryWithDictionary(const NSDictionary& other) {
    return other.mutableCopy();
}

void NSMutableDictionary::setObjectForKey(const id& object, const id& key) {
    // The key is checked before the object because the message for a nil object calls
    // key->descriptionText().
    if (!key)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " setObject:forKey:]: key cannot be nil");
    if (!object) {
        NSException::raise(
            NSInvalidArgumentException,
            "*** -[" + className() + " setObject:forKey:]: object cannot be nil (key: " + key->descriptionText() + ")");
    }
    // An existing entry gets the new object but keeps its original key object.
    entries_.insert_or_assign(key, object);
}

void NSMutableDictionary::removeObjectForKey(const id& key) {
    if (!key)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " removeObjectForKey:]: key cannot be nil");
    // Erasing a key that is not present does nothing.
    entries_.erase(key);
}

void NSMutableDictionary::removeAllObjects() { entries_.clear(); }

void NSMutableDictionary::setObjectForKey(const id& object, std::string_view key) {
    setObjectForKey(object, id(NSStr(key)));
}

void NSMutableDictionary::removeObjectForKey(std::string_view key) { removeObjectForKey(id(NSStr(key))); }

// Where both dictionaries have a key, the object from other replaces the one held here.
void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary& other) {
    other.enumerateKeysAndObjects([&](const id& key, const id& object, bool&) { setObjectForKey(object, key); });
}

// A null value removes the entry, whereas passing null to setObjectForKey would raise.
void NSMutableDictionary::setValueForKey(const id& value, const std::string& key) {
    if (value) {
        setObjectForKey(value, std::string_view(key));
    } else {
        removeObjectForKey(std::string_view(key));
    }
}
