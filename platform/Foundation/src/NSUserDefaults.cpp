/*
 * Keeps user settings in a property list file, with registered fallbacks held in memory only. The
 * constructor loads the file, lookups try the stored values before the registered ones, and the
 * typed getters convert what objectForKey finds. Setters and removals change memory and mark it
 * dirty; synchronize then writes the stored values out. One mutex per object guards both
 * dictionaries, while a separate one guards the shared standard instance and its path override.
 */
#include "Foundation/NSUserDefaults.h"

#include <cctype>
#include <mutex>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

namespace {

// A bundle without an identifier gets a fixed file name instead.
std::string standardPath() {
    auto identifier = NSBundle::mainBundle()->bundleIdentifier();
    return NSHomeDirectory()->text() + "/Library/Preferences/" +
           (identifier ? identifier->text() : std::string("com.quillfare.wayminder")) + ".plist";
}

// Like the two functions below, this holds a local static, which is built on first use and so
// doesn't depend on the order in which source files are initialised. The instance and the override
// are touched only with this mutex held.
std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<NSUserDefaults>& standardInstance() {
    static std::shared_ptr<NSUserDefaults> instance;
    return instance;
}

std::string& standardOverride() {
    static std::string path;
    return path;
}

// The typed getters read strings and numbers; a value of another kind reads as absent.
struct Scalar {
    // At most one of the two is set. Both are borrowed from the value given to scalarOf, so the
    // caller has to hold that value while using them.
    const NSString* text = nullptr;
    const NSNumber* number = nullptr;
};

Scalar scalarOf(const id& value) {
    if (!value) return {};
    // The kinds are listed without a default, so that a compiler can warn here when a new one is
    // added.
    switch (value->valueKind()) {
        case NSValueKind::String:
            return {static_cast<const NSString*>(value.get()), nullptr};
        case NSValueKind::Number:
            return {nullptr, static_cast<const NSNumber*>(value.get())};
        case NSValueKind::Data:
        case NSValueKind::Date:
        case NSValueKind::Array:
        case NSValueKind::Dictionary:
        case NSValueKind::Set:
        case NSValueKind::Null:
        case NSValueKind::UID:
        case NSValueKind::Other:
            break;
    }
    return {};
}

}  // namespace

struct NSUserDefaults::Core {
    // The mutex is not recursive: a method that holds it must not call another that locks it.
    mutable std::mutex mutex;  // guards what follows
    std::shared_ptr<NSMutableDictionary> values = NSMutableDictionary::dictionary();
    std::shared_ptr<NSMutableDictionary> registered = NSMutableDictionary::dictionary();
    // True when values has changes the file lacks. Registered defaults don't affect it, as they
    // are never written.
    bool dirty = false;
};

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)), core_(std::make_unique<Core>()) {
    std::shared_ptr<NSError> error;
    auto data = NSData::dataWithContentsOfFile(path_, &error);
    if (!data) {
        // A file that doesn't exist yet is the normal first run and isn't logged. After a failed
        // read the object still works, starting with no stored values.
        if (error && error->code() != NSFileReadNoSuchFileError)
            NSLog("NSUserDefaults: cannot read " + path_ + ": " + error->localizedDescription()->text());
        return;
    }
    auto stored = as<NSDictionary>(
        NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &error));
    if (!stored) {
        NSLog("NSUserDefaults: ignoring unreadable " + path_);
        return;
    }
    // The parsed list was requested as immutable, so the setters need a mutable copy. dirty stays
    // false: loading alone causes no write.
    core_->values = stored->mutableCopy();
}

NSUserDefaults::~NSUserDefaults() = default;

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> lock(standardMutex());
    auto& instance = standardInstance();
    // Checking and creating under one lock keeps two threads from each building an instance.
    if (!instance)
        instance = std::make_shared<NSUserDefaults>(standardOverride().empty() ? standardPath() : standardOverride());
    return instance;
}

// The instance is detached under the lock but synchronized after it is released, so file work
// doesn't block standardUserDefaults. Code still holding the old instance can go on using it; the
// next standardUserDefaults call builds a new one from the file.
void NSUserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<NSUserDefaults> old;
    {
        std::lock_guard<std::mutex> lock(standardMutex());
        old = std::move(standardInstance());
        standardInstance() = nullptr;
    }
    if (old) (void)old->synchronize();  // a failed write is logged by synchronize
}

void NSUserDefaults::setStandardUserDefaultsPath(const std::string& path) {
    // Resetting first saves pending changes under the old instance's own path. The new path takes
    // effect when the next instance is created; an empty one brings back standardPath.
    resetStandardUserDefaults();
    std::lock_guard<std::mutex> lock(standardMutex());
    standardOverride() = path;
}

// Merges into what was registered before. Nothing here reaches the file, so each run of the
// program has to register its defaults again.
void NSUserDefaults::registerDefaults(const NSDictionary& defaults) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->registered->addEntriesFromDictionary(defaults);
}

id NSUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // A stored value hides the registered one: with 5 registered and 7 stored the result is 7, and
    // 5 again once the key is removed.
    if (id value = core_->values->objectForKey(key)) return value;
    return core_->registered->objectForKey(key);
}

std::shared_ptr<NSString> NSUserDefaults::stringForKey(std::string_view key) const {
    const id value = objectForKey(key);  // holds what scalar points into
    const Scalar scalar = scalarOf(value);
    if (scalar.text) return std::static_pointer_cast<NSString>(value);
    if (scalar.number) return scalar.number->stringValue();
    return nullptr;
}

// This getter and the two below do no conversion, unlike those for strings and numbers.
std::shared_ptr<NSArray> NSUserDefaults::arrayForKey(std::string_view key) const {
    return as<NSArray>(objectForKey(key));
}
std::shared_ptr<NSDictionary> NSUserDefaults::dictionaryForKey(std::string_view key) const {
    return as<NSDictionary>(objectForKey(key));
}
std::shared_ptr<NSData> NSUserDefaults::dataForKey(std::string_view key) const { return as<NSData>(objectForKey(key)); }

bool NSUserDefaults::boolForKey(std::string_view key) const {
    const id value = objectForKey(key);  // holds what scalar points into
    const Scalar scalar = scalarOf(value);
    if (scalar.number) return scalar.number->boolValue();
    if (scalar.text) {
        std::string lower = scalar.text->text();
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values, which bytes outside ASCII can be.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "yes" || lower == "true") return true;
        // Text other than "yes" or "true" in any case counts by its number, so "1" reads as true
        // and "0" as false.
        return scalar.text->integerValue() != 0;
    }
    return false;
}

// Returns 0 for a missing key as well as for a stored 0; objectForKey tells the two apart.
// doubleForKey does the same.
long NSUserDefaults::integerForKey(std::string_view key) const {
    const id value = objectForKey(key);  // holds what scalar points into
    const Scalar scalar = scalarOf(value);
    if (scalar.number) return scalar.number->integerValue();
    if (scalar.text) return scalar.text->integerValue();
    return 0;
}

double NSUserDefaults::doubleForKey(std::string_view key) const {
    const id value = objectForKey(key);  // holds what scalar points into
    const Scalar scalar = scalarOf(value);
    if (scalar.number) return scalar.number->doubleValue();
    if (scalar.text) return scalar.text->doubleValue();
    return 0;
}

void NSUserDefaults::setObjectForKey(const id& value, std::string_view key) {
    if (!value) {
        // Called before the lock is taken, since removeObjectForKey takes the same mutex.
        removeObjectForKey(key);
        return;
    }
    // Storing an encoded and decoded copy checks the value and keeps later
    // changes of a mutable value out of the defaults.
    auto encoded = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0, 0);
    id copy = encoded ? NSPropertyListSerialization::propertyListWithData(encoded, NSPropertyListImmutable) : nullptr;
    if (!copy) {
        // Raised before the lock and the store are touched, so a rejected value leaves the old one
        // in place.
        NSException::raise(NSInvalidArgumentException, "Attempt to insert non-property list object " +
                                                           value->descriptionText() + " for key " + std::string(key));
    }
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->values->setObjectForKey(copy, key);
    core_->dirty = true;
}

void NSUserDefaults::setBoolForKey(bool value, std::string_view key) {
    setObjectForKey(NSNumber::numberWithBool(value), key);
}
void NSUserDefaults::setIntegerForKey(long value, std::string_view key) {
    setObjectForKey(NSNumber::numberWithLong(value), key);
}
void NSUserDefaults::setDoubleForKey(double value, std::string_view key) {
    setObjectForKey(NSNumber::numberWithDouble(value), key);
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Removing an absent key must not set dirty, or the next synchronize would write an unchanged
    // file. A registered default for the key remains and shows through again.
    if (!core_->values->objectForKey(key)) return;
    core_->values->removeObjectForKey(key);
    core_->dirty = true;
}

bool NSUserDefaults::synchronize() {
    // Held through the whole write, so no change can slip in between encoding the values and
    // clearing dirty, where it would be taken as saved.
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->dirty) return true;
    auto slash = path_.rfind('/');
    // A bare file name has no folder to make, and for "/x.plist" the folder is the root.
    // "a/b.plist" creates "a".
    if (slash != std::string::npos && slash > 0) {
        // When the folder cannot be made, the write below fails and says why.
        (void)NSFileManager::defaultManager()->createDirectoryAtPath(path_.substr(0, slash), true, nullptr, nullptr);
    }
    std::shared_ptr<NSError> error;
    auto data =
        NSPropertyListSerialization::dataWithPropertyList(core_->values, NSPropertyListBinaryFormat_v1_0, 0, &error);
    if (!data || !data->writeToFile(path_, true, &error)) {
        NSLog("NSUserDefaults: cannot write " + path_ + ": " +
              (error ? error->localizedDescription()->text() : std::string()));
        // dirty is still set, so the next call tries the write again.
        return false;
    }
    core_->dirty = false;
    return true;
}

std::shared_ptr<NSDictionary> NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto merged = core_->registered->mutableCopy();
    // Stored values go in second so that they win: registered {a: 1, b: 2} with stored {b: 3}
    // gives {a: 1, b: 3}.
    merged->addEntriesFromDictionary(*core_->values);
    return merged->copy();
}
