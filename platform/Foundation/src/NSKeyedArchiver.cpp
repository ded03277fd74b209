/*
 * Flattens a graph of objects into one numbered table and serializes it as a binary property list.
 * Each encode call stores a value under a key in the current dictionary, and object values are
 * replaced by their index in the table, so an object reached twice is written once. Encoding an
 * object makes its own dictionary current while its contents are written, which may recurse, and
 * then restores the previous one. Failures are recorded in error_, after which further encoding
 * does nothing. Finishing builds the property list once; encoding after that raises.
 */
#include "Foundation/NSKeyedArchiver.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSCoding.h"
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

std::shared_ptr<NSError> invalidValue(const std::string& detail) {
    return NSDataFormatError(NSCoderInvalidValueError, true, detail);
}

// The "$classes" list runs from the class itself up to NSObject. Only the mutable built-ins get
// their immutable parent in between; any other name, including that of an NSCoding class, yields
// just two entries. NSKeyedUnarchiver reads "$classname" and does not consult this list.
std::shared_ptr<NSArray> classChain(const std::string& name) {
    auto chain = [](std::initializer_list<const char*> names) {
        std::vector<id> out;
        for (const char* n : names) out.push_back(NSStr(n));
        return std::make_shared<NSArray>(std::move(out));
    };
    if (name == "NSMutableArray") return chain({"NSMutableArray", "NSArray", "NSObject"});
    if (name == "NSMutableDictionary") return chain({"NSMutableDictionary", "NSDictionary", "NSObject"});
    if (name == "NSMutableSet") return chain({"NSMutableSet", "NSSet", "NSObject"});
    if (name == "NSMutableData") return chain({"NSMutableData", "NSData", "NSObject"});
    if (name == "NSMutableString") return chain({"NSMutableString", "NSString", "NSObject"});
    return std::make_shared<NSArray>(std::vector<id>{NSStr(name), NSStr("NSObject")});
}

}  // namespace

// Indexes handed out for the table are final, because they are already stored in dictionaries as
// references. Entries may therefore be appended or filled in, but not moved or removed, until
// finishEncoding has built the root.
struct NSKeyedArchiver::State {
    // Slot 0 is taken by the "$null" string, so index 0 can stand for nil and real objects start
    // at 1.
    std::vector<id> objects{NSStr("$null")};
    // Keyed by address, so identity rather than equality decides what is shared: two equal but
    // separate strings get two entries.
    std::unordered_map<const NSObject*, uint64_t> uids;
    std::vector<id> keepAlive;  // objects made during encoding must not be freed and their addresses reused
    std::unordered_map<std::string, uint64_t> classes;
    std::unordered_set<const NSObject*> openCollections;  // collections whose members are being written
    std::shared_ptr<NSMutableDictionary> top = NSMutableDictionary::dictionary();
    // The dictionary that keyed values go into: top outside any object, or the entry of the
    // innermost object being written.
    std::shared_ptr<NSMutableDictionary> current = top;
    int depth = 0;
    bool finished = false;
    std::shared_ptr<NSData> data;
};

NSKeyedArchiver::NSKeyedArchiver() : state_(std::make_unique<State>()) {}
NSKeyedArchiver::~NSKeyedArchiver() = default;

// A null result goes with an error taken from the archiver. The key "root" is the one
// NSKeyedUnarchiver::unarchiveObjectWithData looks for.
std::shared_ptr<NSData> NSKeyedArchiver::archivedDataWithRootObject(const id& root, std::shared_ptr<NSError>* error) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(root, "root");
    auto data = archiver.encodedData();
    if (!data) NSSetError(error, archiver.error());
    return data;
}

bool NSKeyedArchiver::archiveRootObject(const id& root, const std::string& path, std::shared_ptr<NSError>* error) {
    auto data = archivedDataWithRootObject(root, error);
    return data && data->writeToFile(path, true, error);
}

// Caller keys pass through archiveKey here and again in NSKeyedUnarchiver::value, so both sides
// must keep using the same mapping. Internal keys such as "$class" and "NS.objects" are written
// straight into the dictionary instead.
void NSKeyedArchiver::setValue(const id& value, std::string_view key) {
    if (state_->finished) {
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSKeyedArchiver encode...]: encoding after finishEncoding");
    }
    if (error_) return;
    state_->current->setObjectForKey(value, archiveKey(key));
}

void NSKeyedArchiver::encodeObject(const id& object, std::string_view key) {
    // Checked before reference runs, since finishEncoding has by then emptied the tables and new
    // indexes would be meaningless.
    if (state_->finished) setValue(nullptr, key);  // raises
    if (error_) return;
    // Nested objects are written during this call, but each restores state_->current on the way
    // out, so the reference below lands in the dictionary of the caller.
    uint64_t uid = reference(object);
    if (error_) return;
    setValue(NSPropertyListUID::uidWithValue(uid), key);
}

void NSKeyedArchiver::encodeBool(bool value, std::string_view key) { setValue(NSNumber::numberWithBool(value), key); }
void NSKeyedArchiver::encodeInt(int value, std::string_view key) { setValue(NSNumber::numberWithInt(value), key); }
void NSKeyedArchiver::encodeInteger(long value, std::string_view key) {
    setValue(NSNumber::numberWithLong(value), key);
}
void NSKeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
    setValue(NSNumber::numberWithLongLong(static_cast<long long>(value)), key);
}
void NSKeyedArchiver::encodeDouble(double value, std::string_view key) {
    setValue(NSNumber::numberWithDouble(value), key);
}

// The index of object in "$objects", writing it on first sight; 0 for nil.
uint64_t NSKeyedArchiver::reference(const id& object) {
    if (!object) return 0;
    State& s = *state_;
    auto found = s.uids.find(object.get());
    if (found != s.uids.end()) {
        // Meeting a known object again is normally fine, even when it is still being written, as
        // its index is already reserved. Only a collection that is still open is refused, whether
        // the path back to it is direct or leads through other objects.
        if (s.openCollections.count(object.get())) {
            // Collections that contain themselves cannot be compared or hashed: refuse them.
            failWithError(invalidValue("cannot archive a collection of class '" + object->className() +
                                       "' that contains itself"));
            return 0;
        }
        return found->second;
    }
    s.keepAlive.push_back(object);

    // Stores the value as the table entry itself. The index is filed under the address of the
    // original object, even when value is a plain copy of it, so later sightings still match.
    auto leaf = [&](const id& value) {
        uint64_t uid = s.objects.size();
        s.objects.push_back(value);
        s.uids.emplace(object.get(), uid);
        return uid;
    };
    // A dictionary entry with "$class"; body encodes the contents into it.
    auto composite = [&](const std::string& className, bool collection, const auto& body) -> uint64_t {
        // The slot is reserved before the contents, so a parent precedes its children. For an
        // array holding one string as root: the array takes 1, the string 2 and the class entry 3,
        // giving "$null", {NS.objects: [2], $class: 3}, the string, and the NSArray description.
        uint64_t uid = s.objects.size();
        s.objects.push_back(nullptr);  // filled below; references back to the object resolve to uid
        s.uids.emplace(object.get(), uid);
        // Only objects written as dictionaries count towards the depth, since leaves do not
        // recurse. The limit bounds the recursion between reference and body, and with it the
        // stack use.
        if (s.depth >= kMaxArchiveDepth) {
            failWithError(invalidValue("object graph nested too deeply"));
            return 0;
        }
        auto dict = NSMutableDictionary::dictionary();
        auto saved = s.current;
        s.current = dict;
        ++s.depth;
        if (collection) s.openCollections.insert(object.get());
        body(*dict);
        // The collection is closed once its members are written, so later references to it from
        // siblings are ordinary sharing and not a cycle.
        s.openCollections.erase(object.get());
        --s.depth;
        s.current = saved;
        if (error_) return 0;
        // One description per class name is shared by its instances: a second NSDate reuses the
        // class index made for the first.
        auto cls = s.classes.find(className);
        uint64_t classUID;
        if (cls != s.classes.end()) {
            classUID = cls->second;
        } else {
            classUID = s.objects.size();
            s.objects.push_back(NSDictionary::dictionaryWithPairs(
                {{NSStr("$classname"), NSStr(className)}, {NSStr("$classes"), classChain(className)}}));
            s.classes.emplace(className, classUID);
        }
        dict->setObjectForKey(NSPropertyListUID::uidWithValue(classUID), "$class");
        // The reserved slot is filled only on success. After a failure it stays null, which does
        // no harm because finishEncoding builds nothing once error_ is set.
        s.objects[uid] = dict;
        return uid;
    };
    // Turns members into a list of references in the same order. Null means a member failed; an
    // empty input gives an empty list, so the key is still written and the unarchiver, which
    // requires the list, finds it.
    auto uidArray = [&](const std::vector<id>& items) -> id {
        std::vector<id> refs;
        refs.reserve(items.size());
        for (const id& item : items) {
            uint64_t ref = reference(item);
            if (error_) return nullptr;
            refs.push_back(NSPropertyListUID::uidWithValue(ref));
        }
        return std::make_shared<NSArray>(std::move(refs));
    };

    // Tested before the built-in kinds, so an object that adopts NSCoding writes itself even if it
    // is also a string or a collection. Its encode calls land in the new dictionary because
    // composite has made that current.
    if (auto* coding = dynamic_cast<const NSCoding*>(object.get())) {
        return composite(object->className(), false, [&](NSMutableDictionary&) { coding->encodeWithCoder(*this); });
    }
    // Mutable forms are written under their own class names, so that they come back mutable.
    switch (object->valueKind()) {
        case NSValueKind::String: {
            const auto& text = static_cast<const NSString&>(*object);
            if (isKind<NSMutableString>(object)) {
                return composite("NSMutableString", false, [&](NSMutableDictionary& d) {
                    d.setObjectForKey(NSString::stringWithText(text.text()), "NS.string");
                });
            }
            // An object reporting another class name is reduced to a plain NSString with the same
            // text, so the table holds only the basic type.
            return leaf(text.className() == "NSString" ? object : id(NSString::stringWithText(text.text())));
        }
        case NSValueKind::Number:
            return leaf(object);
        case NSValueKind::Data: {
            const auto& data = static_cast<const NSData&>(*object);
            if (isKind<NSMutableData>(object)) {
                return composite("NSMutableData", false, [&](NSMutableDictionary& d) {
                    d.setObjectForKey(std::make_shared<NSData>(data.vector()), "NS.data");
                });
            }
            return leaf(data.className() == "NSData" ? object : id(std::make_shared<NSData>(data.vector())));
        }
        case NSValueKind::Null:
            return composite("NSNull", false, [](NSMutableDictionary&) {});
        case NSValueKind::Date: {
            const auto& date = static_cast<const NSDate&>(*object);
            return composite("NSDate", false, [&](NSMutableDictionary& d) {
                d.setObjectForKey(NSNumber::numberWithDouble(date.timeIntervalSinceReferenceDate()), "NS.time");
            });
        }
        case NSValueKind::Array: {
            const auto& array = static_cast<const NSArray&>(*object);
            return composite(isKind<NSMutableArray>(object) ? "NSMutableArray" : "NSArray", true,
                             [&](NSMutableDictionary& d) {
                                 if (id refs = uidArray(array.allObjects())) d.setObjectForKey(refs, "NS.objects");
                             });
        }
        case NSValueKind::Set: {
            const auto& set = static_cast<const NSSet&>(*object);
            return composite(isKind<NSMutableSet>(object) ? "NSMutableSet" : "NSSet", true,
                             [&](NSMutableDictionary& d) {
                                 std::vector<id> items(set.begin(), set.end());
                                 if (id refs = uidArray(items)) d.setObjectForKey(refs, "NS.objects");
                             });
        }
        case NSValueKind::Dictionary: {
            const auto& dict = static_cast<const NSDictionary&>(*object);
            return composite(isKind<NSMutableDictionary>(object) ? "NSMutableDictionary" : "NSDictionary", true,
                             [&](NSMutableDictionary& d) {
                                 std::vector<id> keys, values;
                                 // Keys and values are gathered in one pass so that position i in
                                 // both lists belongs to the same entry; the unarchiver pairs them
                                 // by position.
                                 dict.enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                                     keys.push_back(key);
                                     values.push_back(value);
                                 });
                                 id keyRefs = uidArray(keys);
                                 id valueRefs = keyRefs ? uidArray(values) : nullptr;
                                 if (keyRefs && valueRefs) {
                                     d.setObjectForKey(keyRefs, "NS.keys");
                                     d.setObjectForKey(valueRefs, "NS.objects");
                                 }
                             });
        }
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    if (auto error = as<NSError>(object)) {
        return composite("NSError", false, [&](NSMutableDictionary&) {
            encodeObject(NSStr(error->domain()), "NSDomain");
            encodeInteger(error->code(), "NSCode");
            // An empty userInfo is left out, and the unarchiver accepts the missing key.
            if (error->userInfo()->count()) encodeObject(error->userInfo(), "NSUserInfo");
        });
    }
    failWithError(
        invalidValue("cannot archive an object of class '" + object->className() + "': it does not adopt NSCoding"));
    return 0;
}

// Repeated calls return at once. The flag is set even when an earlier error prevents any output,
// so encoding raises from here on in either case.
void NSKeyedArchiver::finishEncoding() {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    if (error_) return;
    auto root = NSDictionary::dictionaryWithPairs({
        {NSStr("$archiver"), NSStr("NSKeyedArchiver")},
        {NSStr("$version"), NSNumber::numberWithInt(100000)},
        {NSStr("$objects"), std::make_shared<NSArray>(s.objects)},
        {NSStr("$top"), s.top->copy()},
    });
    std::shared_ptr<NSError> error;
    s.data = NSPropertyListSerialization::dataWithPropertyList(root, NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (!s.data) failWithError(error);
    // The root holds its own array of the entries, so the tables and the objects kept alive for
    // address matching can be released now.
    s.objects.clear();
    s.uids.clear();
    s.keepAlive.clear();
}

// Finishes the archive if that has not been done, so no more values can be added afterwards. The
// result is null if encoding or serialization failed.
std::shared_ptr<NSData> NSKeyedArchiver::encodedData() {
    finishEncoding();
    return state_->data;
}
