/*
 * Rebuilds an object graph from a keyed archive by following numeric references into its object
 * table. The constructor checks the outer structure and starts reading at the top-level
 * dictionary; each keyed lookup then reads from the dictionary of the object being decoded.
 * Objects are decoded on first reference and remembered by index, so shared references give the
 * same object again. A registered factory or a built-in rule creates each one, and both may
 * recurse for their members. Once a failure is recorded, keyed lookups find nothing and object
 * references give null.
 */
#include "Foundation/NSKeyedUnarchiver.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSMutableString.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSPropertyListUID.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"

namespace {

// This lock and the table below are built on first use, so classes can be registered from static
// initializers in other source files regardless of initialization order.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, NSKeyedUnarchiver::Factory>& registry() {
    static std::unordered_map<std::string, NSKeyedUnarchiver::Factory> factories;
    return factories;
}

}  // namespace

// The decoded and status vectors run parallel to objects and share its indexes. The fields
// current, building and depth describe the innermost object in progress, and object() saves and
// restores them together.
struct NSKeyedUnarchiver::State {
    std::shared_ptr<NSArray> objects;       // "$objects"
    std::vector<id> decoded;                // by index; also holds announced objects
    std::vector<uint8_t> status;            // 0 not yet, 1 being decoded, 2 done
    std::vector<uint64_t> building;         // indexes being decoded, innermost last
    std::shared_ptr<NSDictionary> current;  // the keys being read ("$top" at first)
    int depth = 0;
};

// Registering a name again replaces the earlier factory. Since build() consults factories first, a
// registration also takes precedence over the built-in handling of a name such as "NSArray".
void NSKeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[className] = std::move(factory);
}

// A rejected archive does not throw: the failure is recorded and current stays null, so callers
// must check error(). Contents of the table are not examined here, only when a reference reaches
// them.
NSKeyedUnarchiver::NSKeyedUnarchiver(const std::shared_ptr<NSData>& data) : state_(std::make_unique<State>()) {
    std::shared_ptr<NSError> plistError;
    auto root = as<NSDictionary>(
        NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &plistError));
    if (!root) {
        fail(plistError ? "not a property list: " + plistError->userInfo()->descriptionText()
                        : "the archive's root is not a dictionary");
        return;
    }
    auto archiver = as<NSString>(root->objectForKey("$archiver"));
    auto objects = as<NSArray>(root->objectForKey("$objects"));
    auto top = as<NSDictionary>(root->objectForKey("$top"));
    if (!archiver || archiver->text() != "NSKeyedArchiver" || !isKind<NSNumber>(root->objectForKey("$version")) ||
        !objects || objects->count() == 0 || !top) {
        fail("not a keyed archive");
        return;
    }
    state_->objects = objects;
    state_->decoded.assign(objects->count(), nullptr);
    state_->status.assign(objects->count(), 0);
    state_->current = top;
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

// Null has two meanings: with an error it is a failure, without one the archive holds a nil root.
id NSKeyedUnarchiver::unarchiveObjectWithData(const std::shared_ptr<NSData>& data, std::shared_ptr<NSError>* error) {
    NSKeyedUnarchiver unarchiver(data);
    id root;
    if (!unarchiver.error()) {
        // A nil root is stored as a reference to index 0, so the key exists. Testing for the key
        // first separates that valid case from an archive with no root, as decodeObjectForKey
        // gives null for both.
        if (!unarchiver.containsValueForKey("root")) {
            unarchiver.fail("the archive has no root object");
        } else {
            try {
                root = unarchiver.decodeObjectForKey("root");
            } catch (const NSExceptionError& e) {
                // Exceptions of this type from a factory become an ordinary error for the caller.
                // Other exception types pass through.
                unarchiver.fail("decoding raised " + e.name() + ": " + e.reason());
            }
        }
    }
    if (unarchiver.error()) {
        NSSetError(error, unarchiver.error());
        return nullptr;
    }
    return root;
}

id NSKeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, std::shared_ptr<NSError>* error) {
    auto data = NSData::dataWithContentsOfFile(path, error);
    return data ? unarchiveObjectWithData(data, error) : nullptr;
}

void NSKeyedUnarchiver::fail(const std::string& detail) {
    failWithError(NSDataFormatError(NSCoderReadCorruptError, false, detail));
}

id NSKeyedUnarchiver::value(std::string_view key) const {
    // After a failure each key looks absent, so a factory that keeps decoding gets nulls, zeros
    // and false, and containsValueForKey reports false.
    if (error_ || !state_->current) return nullptr;
    return state_->current->objectForKey(std::string_view(archiveKey(key)));
}

bool NSKeyedUnarchiver::containsValueForKey(std::string_view key) const { return value(key) != nullptr; }

// A missing key gives null without failing. A value stored inline, such as a bare number, is an
// error here because objects are always written as references.
id NSKeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    id v = value(key);
    if (!v) return nullptr;
    auto uid = as<NSPropertyListUID>(v);
    if (!uid) {
        fail("value for key '" + std::string(key) + "' is not an object reference");
        return nullptr;
    }
    return object(uid->value());
}

// The number stored under key; a value of another kind fails the coder.
std::shared_ptr<NSNumber> NSKeyedUnarchiver::number(std::string_view key) {
    id v = value(key);
    auto number = as<NSNumber>(v);
    if (v && !number) fail("value for key '" + std::string(key) + "' is not a number");
    return number;
}

bool NSKeyedUnarchiver::decodeBoolForKey(std::string_view key) {
    auto n = number(key);
    return n && n->boolValue();
}

// A missing key gives 0 without failing, so callers that must tell it from a stored 0 need
// containsValueForKey. Floating-point values are cut towards zero: 3.9 gives 3 and -3.9 gives -3.
int64_t NSKeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    auto n = number(key);
    if (!n) return 0;
    if (n->isFloatingPoint()) {
        double d = n->doubleValue();
        // The bounds are -2^63, which fits, and 2^63, which does not, hence < on one side and >=
        // on the other. INT64_MAX has no exact double, so comparing with it would round up to
        // 2^63. Converting a value outside the range would be undefined behaviour.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            fail("value for key '" + std::string(key) + "' does not fit in a 64-bit integer");
            return 0;
        }
        return static_cast<int64_t>(d);
    }
    // Unsigned values above INT64_MAX would turn negative if read as signed.
    if (n->isUnsigned() && n->unsignedLongLongValue() > static_cast<uint64_t>(INT64_MAX)) {
        fail("value for key '" + std::string(key) + "' does not fit in a 64-bit integer");
        return 0;
    }
    return n->longLongValue();
}

int NSKeyedUnarchiver::decodeIntForKey(std::string_view key) {
    int64_t v = decodeInt64ForKey(key);
    // The range test happens on the 64-bit value, before narrowing: 3000000000 fails here and does
    // not wrap to a negative int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        fail("value (" + std::to_string(v) + ") for key '" + std::string(key) + "' too large to fit in 32-bit integer");
        return 0;
    }
    return static_cast<int>(v);
}

long NSKeyedUnarchiver::decodeIntegerForKey(std::string_view key) { return static_cast<long>(decodeInt64ForKey(key)); }

double NSKeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
    auto n = number(key);
    return n ? n->doubleValue() : 0.0;
}

// Lets a factory publish its object before decoding its members, so that members referring back
// can get it. It applies to the innermost object being decoded, so it must be called before the
// members are decoded, and the factory must return the same object.
void NSKeyedUnarchiver::announceObject(const id& object) {
    if (!state_->building.empty() && object) state_->decoded[state_->building.back()] = object;
}

// The indexes in the array stored under key (an internal key of a built-in class).
bool NSKeyedUnarchiver::references(std::string_view key, std::vector<uint64_t>& out) {
    // Reads the key as it stands, without archiveKey, matching how the archiver writes its
    // internal lists.
    auto array = as<NSArray>(state_->current->objectForKey(key));
    if (!array) {
        fail("missing '" + std::string(key) + "' list");
        return false;
    }
    out.clear();
    out.reserve(array->count());
    for (const id& item : *array) {
        auto uid = as<NSPropertyListUID>(item);
        if (!uid) {
            fail(std::string("'").append(key).append("' holds something other than object references"));
            return false;
        }
        out.push_back(uid->value());
    }
    return true;
}

id NSKeyedUnarchiver::object(uint64_t uid) {
    State& s = *state_;
    // Index 0 is nil and not an error, so callers that cannot accept nil must check for it
    // themselves, as the collection code in build() does.
    if (error_ || uid == 0) return nullptr;
    if (uid >= s.decoded.size()) {
        fail("object reference " + std::to_string(uid) + " out of range");
        return nullptr;
    }
    // Handing out the stored object keeps sharing intact: two references to index 5 give one
    // object, not two equal ones.
    if (s.status[uid] == 2) return s.decoded[uid];
    if (s.status[uid] == 1) {
        // A reference back to an object still being decoded: only an announced object can be handed out.
        if (s.decoded[uid]) return s.decoded[uid];
        fail("object " + std::to_string(uid) + " refers to itself");
        return nullptr;
    }
    id entry = s.objects->objectAtIndex(static_cast<std::size_t>(uid));
    // Strings, numbers and data stand for themselves; an encoded object is a dictionary with "$class".
    std::shared_ptr<NSDictionary> dict;
    switch (entry->valueKind()) {
        case NSValueKind::String:
        case NSValueKind::Number:
        case NSValueKind::Data:
            s.decoded[uid] = entry;
            s.status[uid] = 2;
            return entry;
        case NSValueKind::Dictionary:
            dict = std::static_pointer_cast<NSDictionary>(entry);
            break;
        case NSValueKind::Date:
        case NSValueKind::Array:
        case NSValueKind::Set:
        case NSValueKind::Null:
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    // The same limit as the archiver's: encoded objects nested no deeper than this.
    if (s.depth >= kMaxArchiveDepth) {
        fail("archive nested too deeply");
        return nullptr;
    }
    auto classRef = dict ? as<NSPropertyListUID>(dict->objectForKey("$class")) : nullptr;
    if (!classRef) {
        fail("object " + std::to_string(uid) + " is not an encoded object");
        return nullptr;
    }
    // Index 0 is the nil placeholder and cannot describe a class. The range test must come before
    // objectAtIndex below.
    if (classRef->value() == 0 || classRef->value() >= s.decoded.size()) {
        fail("class reference out of range");
        return nullptr;
    }
    auto classDict = as<NSDictionary>(s.objects->objectAtIndex(static_cast<std::size_t>(classRef->value())));
    auto className = classDict ? as<NSString>(classDict->objectForKey("$classname")) : nullptr;
    if (!className) {
        fail("object " + std::to_string(uid) + " has no class name");
        return nullptr;
    }

    // Marked before build() runs, so that a reference leading back here is recognized as a cycle
    // and does not recurse forever.
    s.status[uid] = 1;
    auto saved = s.current;
    s.current = dict;
    s.building.push_back(uid);
    ++s.depth;
    id result;
    try {
        result = build(className->text());
    } catch (...) {
        // The same unwinding as on the normal path. A factory further out may catch the exception
        // and go on decoding, and it must then find its own dictionary and depth in place.
        --s.depth;
        s.building.pop_back();
        s.current = saved;
        throw;
    }
    --s.depth;
    s.building.pop_back();
    s.current = saved;
    // A factory returning null without reporting anything still counts as a failure, so a null
    // result here is not mistaken for nil.
    if (!result && !error_) fail("could not decode an object of class '" + className->text() + "'");
    if (error_) return nullptr;
    // Members may already hold the announced object. Accepting a different result would leave the
    // graph with two objects for one index.
    if (s.decoded[uid] && s.decoded[uid] != result) {
        fail("the factory of class '" + className->text() + "' announced one object and returned another");
        return nullptr;
    }
    s.decoded[uid] = result;
    s.status[uid] = 2;
    return result;
}

// Creates the object whose dictionary is current; object() must have set that up first. Returns
// null after recording a failure.
id NSKeyedUnarchiver::build(const std::string& className) {
    Factory factory;
    {
        // The factory is copied out and the lock released before the call, because factories
        // decode members and so come back into build(). The mutex is not recursive and would
        // deadlock if still held.
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(className);
        if (found != registry().end()) factory = found->second;
    }
    if (factory) return factory(*this);

    State& s = *state_;
    const NSDictionary& d = *s.current;
    // Local to this call, so nested collections cannot overwrite the list while the loop below
    // walks it.
    std::vector<uint64_t> refs;
    // Members of hashed collections (set members, dictionary keys) must be
    // complete objects: one still being decoded may change its hash later.
    auto elements = [&](const char* key, std::vector<id>& out, bool hashed) {
        if (!references(key, refs)) return false;
        out.clear();
        out.reserve(refs.size());
        for (uint64_t ref : refs) {
            // Refused even if the object has been announced, since it is still incomplete. For
            // example, object 1 holding a set that contains object 1 fails here. The size test
            // only protects the status lookup; object() reports an index that is out of range.
            if (hashed && ref < s.status.size() && s.status[ref] == 1) {
                fail(std::string("a member of a collection of class '") + className +
                     "' refers back to an object being decoded");
                return false;
            }
            id item = object(ref);
            if (!item) {
                // Reference 0 yields null without an error, so it is reported here; a member that
                // failed has already recorded its own.
                if (!error_) fail(std::string("nil inside a collection of class '") + className + "'");
                return false;
            }
            out.push_back(std::move(item));
        }
        return true;
    };

    // Collections are never announced: a collection that contains itself is refused
    // (its equality and hash would recurse without end).
    if (className == "NSArray" || className == "NSMutableArray") {
        std::vector<id> items;
        if (!elements("NS.objects", items, false)) return nullptr;
        if (className == "NSMutableArray") return std::make_shared<NSMutableArray>(std::move(items));
        return std::make_shared<NSArray>(std::move(items));
    }
    if (className == "NSSet" || className == "NSMutableSet") {
        std::vector<id> items;
        if (!elements("NS.objects", items, true)) return nullptr;
        NSSet::Storage storage(items.begin(), items.end());
        if (className == "NSMutableSet") return std::make_shared<NSMutableSet>(std::move(storage));
        return std::make_shared<NSSet>(std::move(storage));
    }
    if (className == "NSDictionary" || className == "NSMutableDictionary") {
        std::vector<id> keys, values;
        if (!elements("NS.keys", keys, true) || !elements("NS.objects", values, false)) return nullptr;
        // Entries are paired by position, so the loop below relies on equal lengths when it
        // indexes values.
        if (keys.size() != values.size()) {
            fail("dictionary with " + std::to_string(keys.size()) + " keys and " + std::to_string(values.size()) +
                 " values");
            return nullptr;
        }
        NSDictionary::Storage entries;
        // With equal keys the later entry wins: keys [a, a] with values [1, 2] give a = 2.
        for (std::size_t i = 0; i < keys.size(); ++i) entries.insert_or_assign(keys[i], values[i]);
        if (className == "NSMutableDictionary") return std::make_shared<NSMutableDictionary>(std::move(entries));
        return std::make_shared<NSDictionary>(std::move(entries));
    }
    if (className == "NSDate") {
        // The number sits directly in the dictionary and not behind a reference, as do the
        // "NS.data" and "NS.string" values below.
        auto time = as<NSNumber>(d.objectForKey("NS.time"));
        if (!time) {
            fail("date without a time");
            return nullptr;
        }
        return NSDate::dateWithTimeIntervalSinceReferenceDate(time->doubleValue());
    }
    if (className == "NSNull") return NSNull::null();
    if (className == "NSData" || className == "NSMutableData") {
        auto bytes = as<NSData>(d.objectForKey("NS.data"));
        if (!bytes) {
            fail("data object without bytes");
            return nullptr;
        }
        // The archiver writes immutable data and strings as bare table entries, which object()
        // returns without coming here. The dictionary form is still accepted under the immutable
        // names.
        if (className == "NSMutableData") return std::make_shared<NSMutableData>(bytes->vector());
        return std::make_shared<NSData>(bytes->vector());
    }
    if (className == "NSString" || className == "NSMutableString") {
        auto text = as<NSString>(d.objectForKey("NS.string"));
        if (!text) {
            fail("string object without text");
            return nullptr;
        }
        if (className == "NSMutableString") return std::make_shared<NSMutableString>(text->text());
        return NSString::stringWithText(text->text());
    }
    if (className == "NSError") {
        // These keys were written through the encode methods, so they are read back through the
        // decode methods and not from d directly.
        auto domain = decodeObjectOfClass<NSString>("NSDomain");
        long code = decodeIntegerForKey("NSCode");
        auto userInfo = decodeObjectOfClass<NSDictionary>("NSUserInfo");
        // Checked before the domain, so that a failure while decoding is not reported as a missing
        // domain. A missing userInfo is not a failure, since the archiver omits an empty one.
        if (error_) return nullptr;
        if (!domain) {
            fail("error without a domain");
            return nullptr;
        }
        return NSError::errorWithDomain(domain->text(), code, userInfo);
    }
    fail("cannot decode object of class (" + className + "): no class of that name is registered");
    return nullptr;
}
