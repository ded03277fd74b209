/*
 * Turns a compiled interface file, which is a property list, into live objects wired to an owner.
 * NibReader checks the list's shape and ids and copies it into a UINibFile of plain records;
 * NibLoad then makes the objects from those records, nests the views, sets the outlets, adds the
 * actions and wakes the objects last. UINib and loadNibNamed both end in nibInstantiate. Files
 * found in a bundle are shared through a cache by path, and one const UINibFile can serve many
 * loads.
 */
#include "UIKit/UINib.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIView.h"
#include "UIKitMainThread.h"
#include "UINibDecoder.h"

// What a compiled interface file holds, checked once when it is read.
struct UINibObjectRecord {
    // Unique in the whole file, nested objects included, because outlets and actions find their
    // objects by it.
    std::string id;
    std::string className;
    // The UIKit class a custom class stands on; empty for a UIKit class.
    std::string baseClassName;
    // Values stay as the property list gave them; their shape is checked when the object's class
    // decodes them.
    UINibProperties properties;
    std::vector<UINibObjectRecord> subviews;
};

// Both ends are ids, and the owner may stand at either end.
struct UINibOutletRecord {
    std::string source;
    std::string name;
    std::string destination;
};

// The source must be an object of the file, while the target may also be the owner or the first
// responder.
struct UINibActionRecord {
    std::string source;
    UIControlEvents events;
    std::string target;
    std::string selector;
};

// The ids in outlets and actions were checked against objects by the reader, so a load can look
// them up without testing for a miss.
struct UINibFile {
    // The source file's name, for messages.
    std::string name;
    std::vector<UINibObjectRecord> objects;
    std::vector<UINibOutletRecord> outlets;
    std::vector<UINibActionRecord> actions;
};

namespace {

// These two ids stand for things outside the file. readObject refuses them for objects, so a
// reference to one has a single meaning.
constexpr std::string_view kNibOwnerId = "owner";
constexpr std::string_view kNibFirstResponderId = "firstResponder";
// A file must carry exactly this number; older and newer ones are both refused.
constexpr long kNibFormatVersion = 1;

struct NibEventName {
    std::string_view name;
    UIControlEvents events;
};
// The last three entries are groups, so one action record can cover several events. The count is
// written out and must match the list: too small does not compile, and too large leaves an entry
// with an empty name and no events.
constexpr std::array<NibEventName, 17> kNibEvents{{
    {"touchDown", UIControlEventTouchDown},
    {"touchDownRepeat", UIControlEventTouchDownRepeat},
    {"touchDragInside", UIControlEventTouchDragInside},
    {"touchDragOutside", UIControlEventTouchDragOutside},
    {"touchDragEnter", UIControlEventTouchDragEnter},
    {"touchDragExit", UIControlEventTouchDragExit},
    {"touchUpInside", UIControlEventTouchUpInside},
    {"touchUpOutside", UIControlEventTouchUpOutside},
    {"touchCancel", UIControlEventTouchCancel},
    {"valueChanged", UIControlEventValueChanged},
    {"editingDidBegin", UIControlEventEditingDidBegin},
    {"editingChanged", UIControlEventEditingChanged},
    {"editingDidEnd", UIControlEventEditingDidEnd},
    {"editingDidEndOnExit", UIControlEventEditingDidEndOnExit},
    {"allTouchEvents", UIControlEventAllTouchEvents},
    {"allEditingEvents", UIControlEventAllEditingEvents},
    {"allEvents", UIControlEventAllEvents},
}};

// Reading a compiled file: every fault raises NSInvalidArgumentException
// naming the file.
class NibReader {
public:
    explicit NibReader(std::string fileName) : fileName_(std::move(fileName)) {}

    [[noreturn]] void fail(const std::string& what) const {
        NSException::raise(NSInvalidArgumentException, "Interface file " + fileName_ + ": " + what);
    }

    // Objects come first because readObject fills ids_, against which the outlets and actions are
    // checked. A reader serves one file: ids_ is not cleared, so the ids of a second read could
    // clash with those of the first.
    UINibFile read(const id& plist) {
        const NSDictionary& root = dictionary(plist, "the root");
        const NSNumber* version = number(root.objectForKey("version"));
        // A number object may also hold a boolean or a real, so both are refused before the value
        // is compared; true does not pass as version 1.
        if (!version || version->isBool() || version->isFloatingPoint() || version->longValue() != kNibFormatVersion) {
            fail("not a compiled interface file of version " + std::to_string(kNibFormatVersion));
        }
        UINibFile file;
        // The name inside the file replaces the caller's, so messages from here on, and those of
        // later loads, use it. A wrong version is still reported under the caller's name.
        if (id name = root.objectForKey("file")) fileName_ = string(name, "the file name");
        file.name = fileName_;
        // This list is required, though it may be empty. Missing outlets or actions count as empty
        // lists.
        for (const id& object : array(root.objectForKey("objects"), "objects", true)) {
            file.objects.push_back(readObject(object));
        }
        for (const id& outlet : array(root.objectForKey("outlets"), "outlets", false)) {
            const auto parts = strings(outlet, 3, "an outlet [source, name, destination]");
            checkReference(parts[0], "outlet " + parts[1], false);
            checkReference(parts[2], "outlet " + parts[1], false);
            if (parts[1].empty()) fail("an outlet of object '" + parts[0] + "' has no name");
            file.outlets.push_back({parts[0], parts[1], parts[2]});
        }
        for (const id& action : array(root.objectForKey("actions"), "actions", false)) {
            const auto parts = strings(action, 4, "an action [source, event, target, selector]");
            checkReference(parts[0], "action " + parts[3], false);
            checkReference(parts[2], "action " + parts[3], true);
            // checkReference lets the owner through because an outlet may start there, so actions
            // need this test of their own.
            if (parts[0] == kNibOwnerId) fail("the action " + parts[3] + " comes from the owner, not a control");
            file.actions.push_back({parts[0], eventsNamed(parts[1]), parts[2], parts[3]});
        }
        return file;
    }

private:
    // Reads one object and, by recursion, its subviews. The id is recorded before the subviews are
    // read, so a child that repeats its parent's id is caught too.
    UINibObjectRecord readObject(const id& value) {
        const NSDictionary& object = dictionary(value, "an object");
        UINibObjectRecord record;
        record.id = string(object.objectForKey("id"), "an object's id");
        if (record.id.empty() || record.id == kNibOwnerId || record.id == kNibFirstResponderId) {
            fail("an object may not have the id '" + record.id + "'");
        }
        if (!ids_.insert(record.id).second) fail("two objects have the id '" + record.id + "'");
        record.className = string(object.objectForKey("class"), "the class of object '" + record.id + "'");
        if (id base = object.objectForKey("base"))
            record.baseClassName = string(base, "the base of '" + record.id + "'");
        if (id properties = object.objectForKey("properties")) {
            dictionary(properties, "the properties of object '" + record.id + "'")
                .enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
                    record.properties.emplace_back(string(key, "a property name of object '" + record.id + "'"), value);
                });
            // Sorting makes the record independent of the order in which the dictionary lists its
            // keys.
            std::sort(record.properties.begin(), record.properties.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        for (const id& subview : array(object.objectForKey("subviews"), "subviews", false)) {
            record.subviews.push_back(readObject(subview));
        }
        return record;
    }

    // Raises unless the id is the owner, an object already read or, where allowed, the first
    // responder. NibLoad relies on this when it uses the result of a look-up without testing it.
    void checkReference(const std::string& objectId, const std::string& of, bool firstResponderAllowed) {
        if (objectId == kNibOwnerId || ids_.contains(objectId)) return;
        if (objectId == kNibFirstResponderId && firstResponderAllowed) return;
        fail("the " + of + " refers to '" + objectId + "', which is not an object of the file");
    }

    // The match is exact, so "touchUpInside" is found and "TouchUpInside" fails the file.
    UIControlEvents eventsNamed(const std::string& name) {
        for (const auto& event : kNibEvents) {
            if (event.name == name) return event.events;
        }
        fail("'" + name + "' is not a control event");
    }

    // Gives null instead of raising, unlike the helpers below, so that read can answer each kind
    // of bad version with one message. The pointer does not keep the number alive.
    static const NSNumber* number(const id& value) {
        return value && value->valueKind() == NSValueKind::Number ? static_cast<const NSNumber*>(value.get()) : nullptr;
    }

    // The reference points into value and does not own it, so the object must be held elsewhere
    // while the reference is used.
    const NSDictionary& dictionary(const id& value, const std::string& what) const {
        if (!value || value->valueKind() != NSValueKind::Dictionary) fail(what + " is not a dictionary");
        return static_cast<const NSDictionary&>(*value);
    }

    std::string string(const id& value, const std::string& what) const {
        if (!value || value->valueKind() != NSValueKind::String) fail(what + " is not a string");
        return static_cast<const NSString&>(*value).text();
    }

    // The elements of an array; an absent optional one gives none.
    std::vector<id> array(const id& value, const std::string& what, bool required) const {
        // Only absence is excused: an optional entry that is present but not an array still fails
        // on the next line.
        if (!value && !required) return {};
        if (!value || value->valueKind() != NSValueKind::Array) fail("\"" + what + "\" is not an array");
        const auto& list = static_cast<const NSArray&>(*value);
        std::vector<id> elements;
        elements.reserve(list.count());
        for (std::size_t i = 0; i < list.count(); ++i) elements.push_back(list.objectAtIndex(i));
        return elements;
    }

    // Gives exactly count strings or fails the file, so the callers can index the parts without a
    // check.
    std::vector<std::string> strings(const id& value, std::size_t count, const std::string& what) const {
        if (!value || value->valueKind() != NSValueKind::Array) fail(what + " is not an array");
        const auto& list = static_cast<const NSArray&>(*value);
        if (list.count() != count) fail(what + " does not have " + std::to_string(count) + " strings");
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < count; ++i) parts.push_back(string(list.objectAtIndex(i), what));
        return parts;
    }

    std::string fileName_;
    std::set<std::string, std::less<>> ids_;
};

// Null data and data that does not parse both leave plist null and raise the same message. The
// reader is built before that test because its fail adds the file name.
std::shared_ptr<const UINibFile> nibReadData(const std::shared_ptr<NSData>& data, const std::string& fileName) {
    std::shared_ptr<NSError> error;
    id plist = data ? NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &error)
                    : nullptr;
    NibReader reader(fileName);
    if (!plist) reader.fail("not a property list");
    return std::make_shared<const UINibFile>(reader.read(plist));
}

// The stamp of a file on disk: its time of change (to the nanosecond) and size.
struct NibFileStamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;
    // All three fields must agree, so two saves within one second can still be told apart by the
    // nanoseconds or the size.
    bool operator==(const NibFileStamp&) const = default;
};

// The file's stamp from one stat call; none when it cannot be read.
std::optional<NibFileStamp> nibFileStamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return NibFileStamp{static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec), static_cast<std::int64_t>(status.st_size)};
}

// A file read, with the stamp of the file it was read from.
struct NibCachedFile {
    NibFileStamp stamp;
    std::shared_ptr<const UINibFile> file;
};

// Files read, by path (main thread only). A file that changed on disk since
// (its time or size) is read again.
std::map<std::string, NibCachedFile, std::less<>>& nibFileCache() {
    // Made on first use and never deleted, so no destructor takes the map away while the program
    // is ending.
    static auto* cache = new std::map<std::string, NibCachedFile, std::less<>>();
    return *cache;
}

// The text in why follows the name's closing quote directly, so it is either empty or brings its
// own punctuation, as in ": the file cannot be read".
[[noreturn]] void nibRaiseNotLoaded(const NSBundle& bundle, std::string_view name, const char* why) {
    NSException::raise(NSInternalInconsistencyException, "Could not load NIB in bundle: 'NSBundle " +
                                                             bundle.bundlePath() + "' with name '" + std::string(name) +
                                                             "'" + why);
}

// The file's path in the bundle and its stamp. The bundle's own folder comes
// first in the bundle's search, so a file found there by the stat that gives
// the stamp is the one the bundle would answer: the common case costs one stat
// per load instead of the bundle's look-up and a second stat.
std::pair<std::string, std::optional<NibFileStamp>> nibPathAndStamp(const NSBundle& bundle, std::string_view name) {
    if (!name.empty()) {
        std::string first = bundle.bundlePath() + "/" + std::string(name) + ".nib";
        if (auto stamp = nibFileStamp(first)) return {std::move(first), stamp};
    }
    // Reached for an empty name or when stat finds nothing in the bundle's own folder; the
    // bundle's search then decides.
    auto path = bundle.pathForResource(name, "nib");
    if (!path) nibRaiseNotLoaded(bundle, name, "");
    // The stamp may be missing here even though a path was found. nibFileOfBundle then reads the
    // file without caching it.
    return {path->text(), nibFileStamp(path->text())};
}

std::shared_ptr<const UINibFile> nibFileOfBundle(const NSBundle& bundle, std::string_view name) {
    const auto [path, stamp] = nibPathAndStamp(bundle, name);
    auto& cache = nibFileCache();
    auto found = cache.find(path);
    // A hit needs a stamp now and an equal one in the cache. A file cached at 900 bytes and now
    // 950 bytes long is read again, even if its time is unchanged.
    if (found != cache.end() && stamp && found->second.stamp == *stamp) return found->second.file;
    std::shared_ptr<NSError> error;
    auto data = NSData::dataWithContentsOfFile(path, &error);
    if (!data) nibRaiseNotLoaded(bundle, name, ": the file cannot be read");
    auto file = nibReadData(data, std::string(name) + ".nib");
    // The stamp was taken before the data was read. If the file changes in between, new contents
    // are kept under the old stamp, and the next load sees a difference and reads again. A stamp
    // taken after the read could tie old contents to a new stamp and hide the change. Loads still
    // using a replaced file keep it alive through their own pointer.
    if (stamp) cache.insert_or_assign(path, NibCachedFile{*stamp, file});
    return file;
}

// One load of a file: the objects made, by id, in the order they were made.
class NibLoad {
public:
    NibLoad(const UINibFile& file, const id& owner) : file_(file), owner_(owner) {}

    // The order of steps matters. All objects exist before any is connected, so an outlet may
    // point to an object that comes later in the file. awakeFromNib runs last, when subviews,
    // outlets and actions are in place.
    std::shared_ptr<NSArray> run() {
        // Holds just the objects at the root of the file; nested ones are reached through their
        // parents or through outlets.
        std::vector<id> topLevel;
        topLevel.reserve(file_.objects.size());
        for (const auto& record : file_.objects) topLevel.push_back(make(record));
        for (const auto& record : file_.objects) attachSubviews(record);
        for (const auto& outlet : file_.outlets) connect(outlet);
        for (const auto& action : file_.actions) attach(action);
        // The owner is not in made_, so it is not woken here. Objects that are not UINibAwaking
        // are passed over.
        for (const id& object : made_) {
            if (auto* awaking = dynamic_cast<UINibAwaking*>(object.get())) awaking->awakeFromNib();
        }
        return NSArray::arrayWithObjects(std::move(topLevel));
    }

private:
    [[noreturn]] void fail(const std::string& name, const UINibObjectRecord& record, const std::string& what) const {
        NSException::raise(
            name, "Interface file " + file_.name + ", object '" + record.id + "' (" + record.className + "): " + what);
    }

    // Makes an object and then its subviews, depth first, without nesting them yet. A root A with
    // child B, which has child C, gives A, B, C in made_.
    id make(const UINibObjectRecord& record) {
        const NSClass* cls = NSClassFromString(record.className);
        if (!cls) fail(NSInvalidArgumentException, record, "no class of that name is registered");
        // The file was written for a class that stands on the named base, so a registered class of
        // another kind is refused before an object is made.
        if (!record.baseClassName.empty() && !cls->isSubclassOfClassNamed(record.baseClassName)) {
            fail(NSInvalidArgumentException, record, "the class is not a kind of " + record.baseClassName);
        }
        if (!cls->hasCoderFactory()) fail(NSInvalidArgumentException, record, "the class cannot be made from a file");
        UINibDecoder coder(record.properties);
        id object = cls->instantiateWithCoder(coder);
        // Tested before the null check, so when decoding fails and also yields no object, the
        // coder's own message is the one raised.
        if (coder.error()) fail(NSInvalidArgumentException, record, coder.error()->localizedDescription()->text());
        if (!object) fail(NSInternalInconsistencyException, record, "the class made nothing");
        // A property the class did not read fails the load, so a misspelt key is noticed rather
        // than ignored. Two such keys are listed as "a, b".
        if (auto unread = coder.unreadKeys(); !unread.empty()) {
            std::string keys;
            for (const auto& key : unread) keys += (keys.empty() ? "" : ", ") + key;
            fail(NSInvalidArgumentException, record, "the class does not take the properties " + keys);
        }
        // attachSubviews uses a parent as a view without testing it, and this check is what allows
        // that.
        if (!record.subviews.empty() && !isKind<UIView>(object)) {
            fail(NSInvalidArgumentException, record, "the object has subviews but is not a view");
        }
        // Recorded before the subviews are made, so a parent stands ahead of its children and is
        // woken before them.
        made_.push_back(object);
        byId_.emplace(record.id, object);
        for (const auto& subview : record.subviews) make(subview);
        return object;
    }

    // Subviews are added in file order, and a child joins its parent before it receives its own
    // subviews. An object without subviews ends the recursion.
    void attachSubviews(const UINibObjectRecord& record) {
        if (record.subviews.empty()) return;
        auto view = as<UIView>(objectWithId(record.id));
        for (const auto& subview : record.subviews) {
            auto child = as<UIView>(objectWithId(subview.id));
            // A parent was checked in make, but a nested object without subviews was not, so its
            // kind is tested here.
            if (!child) fail(NSInvalidArgumentException, subview, "a subview must be a view");
            view->addSubview(child);
            attachSubviews(subview);
        }
    }

    // An object of the file; the reader checked that every id used is one.
    const id& objectWithId(std::string_view objectId) const { return byId_.find(objectId)->second; }

    // The object an id names: the owner (nil when loaded without one) or one made.
    id objectFor(const std::string& objectId) const {
        if (objectId == kNibOwnerId) return owner_;
        return objectWithId(objectId);
    }

    void connect(const UINibOutletRecord& outlet) {
        // The first responder has no entry in byId_, so it must be stopped before the look-ups
        // below, which do not test for a miss.
        if (outlet.source == kNibFirstResponderId || outlet.destination == kNibFirstResponderId) {
            NSException::raise(NSInvalidArgumentException, "Interface file " + file_.name + ": the outlet " +
                                                               outlet.name + " may not connect the first responder");
        }
        id source = objectFor(outlet.source);
        id destination = objectFor(outlet.destination);
        // Loading without an owner is allowed: outlets from or to it are skipped, and the others
        // are still set.
        if (!source || !destination) return;
        source->setValueForKey(destination, outlet.name);
    }

    void attach(const UINibActionRecord& action) {
        id source = objectFor(action.source);
        auto control = as<UIControl>(source);
        // Whether the source is a control depends on the object made, which the reader cannot know
        // from an id, so it is tested during the load.
        if (!control) {
            NSException::raise(NSInvalidArgumentException, "Interface file " + file_.name + ": the action " +
                                                               action.selector + " comes from '" + action.source +
                                                               "', which is not a control");
        }
        if (action.target == kNibFirstResponderId) {
            // With a null target the receiver is looked for when the event occurs, so the selector
            // cannot be checked against a class here.
            control->addTarget(nullptr, action.selector, action.events);
            return;
        }
        id target = objectFor(action.target);
        // The target is an owner that was not given; the action is left out, as outlets are.
        if (!target) return;
        // The class comes from the live target because an owner has no record in the file. An
        // unknown action thus fails the load instead of showing up at the first event.
        const NSClass* targetClass = NSClassFromString(target->className());
        if (!targetClass || !targetClass->actionNamed(action.selector)) {
            NSException::raise(NSInvalidArgumentException, "Interface file " + file_.name + ": the action " +
                                                               action.selector + " of '" + action.source +
                                                               "' is not an action of " + target->className() + " ('" +
                                                               action.target + "')");
        }
        control->addTarget(target, action.selector, action.events);
    }

    // Borrowed, not owned: the caller must keep the file alive for the whole run.
    const UINibFile& file_;
    id owner_;
    std::vector<id> made_;
    // Keyed by the ids of the file, which outlives the load.
    std::map<std::string_view, id, std::less<>> byId_;
};

std::shared_ptr<NSArray> nibInstantiate(const UINibFile& file, const id& owner,
                                        const std::shared_ptr<NSDictionary>& options) {
    UIKitCheckMainThread("UINib instantiateWithOwner");
    // Null and empty options mean the same. Any entry raises, so a caller is not left believing
    // that an option took effect.
    if (options && options->count() != 0) {
        NSException::raise(NSInvalidArgumentException, "Interface file " + file.name + ": no loading option is read");
    }
    return NibLoad(file, owner).run();
}

}  // namespace

UINib::~UINib() = default;

// Only notes the name and bundle. The file is looked up and read at first use in file(), so a
// missing file raises there and not here.
std::shared_ptr<UINib> UINib::nibWithNibName(std::string_view name, const std::shared_ptr<NSBundle>& bundle) {
    auto nib = std::make_shared<UINib>();
    nib->name_ = std::string(name);
    nib->bundle_ = bundle ? bundle : NSBundle::mainBundle();
    return nib;
}

// Reads at once, so bad data raises here. Since file_ is then set, file() does not turn to the
// bundle. The name is the one the data gives, or "(data)" if it gives none.
std::shared_ptr<UINib> UINib::nibWithData(const std::shared_ptr<NSData>& data,
                                          const std::shared_ptr<NSBundle>& bundle) {
    auto nib = std::make_shared<UINib>();
    nib->bundle_ = bundle ? bundle : NSBundle::mainBundle();
    nib->file_ = nibReadData(data, "(data)");
    nib->name_ = nib->file_->name;
    return nib;
}

// Reads at the first call and keeps the result, so this object does not notice a later change on
// disk. The reference is good while this object holds file_.
const UINibFile& UINib::file() {
    if (!file_) file_ = nibFileOfBundle(*bundle_, name_);
    return *file_;
}

std::shared_ptr<NSArray> UINib::instantiateWithOwner(const id& owner, const std::shared_ptr<NSDictionary>& options) {
    return nibInstantiate(file(), owner, options);
}

std::shared_ptr<NSArray> loadNibNamed(NSBundle& bundle, std::string_view name, const id& owner,
                                      const std::shared_ptr<NSDictionary>& options) {
    // Comes before nibFileOfBundle, which uses the cache that belongs to the main thread.
    UIKitCheckMainThread("NSBundle loadNibNamed");
    // Goes through the cache on each call, so a changed file is picked up. The local pointer keeps
    // the file alive during the load, even if a nested load replaces the cache entry.
    auto file = nibFileOfBundle(bundle, name);
    return nibInstantiate(*file, owner, options);
}
