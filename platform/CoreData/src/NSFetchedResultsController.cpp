// Fetched results in sections, kept current from the context's change
// notifications: the new results are worked out from the old ones and the
// changed objects alone (no fetch), then compared with the old ones to tell
// the delegate what moved.
#include "CoreData/NSFetchedResultsController.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "CDAccess.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"

// ---- Section info and the delegate's defaults ----

NSFetchedResultsSectionInfo::NSFetchedResultsSectionInfo(std::string name, std::string indexTitle,
                                                         std::shared_ptr<NSArray> objects)
    : name_(std::move(name)), indexTitle_(std::move(indexTitle)), objects_(std::move(objects)) {}

std::size_t NSFetchedResultsSectionInfo::numberOfObjects() const { return objects_->count(); }

// The notification methods do nothing by default, so a delegate overrides just those it cares
// about.
void NSFetchedResultsControllerDelegate::controllerWillChangeContent(
    const std::shared_ptr<NSFetchedResultsController>&) {}
void NSFetchedResultsControllerDelegate::controllerDidChangeSection(const std::shared_ptr<NSFetchedResultsController>&,
                                                                    const std::shared_ptr<NSFetchedResultsSectionInfo>&,
                                                                    std::size_t, NSFetchedResultsChangeType) {}
void NSFetchedResultsControllerDelegate::controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>&,
                                                                   const std::shared_ptr<NSManagedObject>&,
                                                                   const std::shared_ptr<NSIndexPath>&,
                                                                   NSFetchedResultsChangeType,
                                                                   const std::shared_ptr<NSIndexPath>&) {}
void NSFetchedResultsControllerDelegate::controllerDidChangeContent(
    const std::shared_ptr<NSFetchedResultsController>&) {}
std::shared_ptr<NSString> NSFetchedResultsControllerDelegate::controllerSectionIndexTitleForSectionName(
    const std::shared_ptr<NSFetchedResultsController>&, const std::string&) {
    // Nil tells sectionIndexTitleForSectionName to work out a title from the section name itself.
    return nullptr;
}

// ---- The controller ----

NSFetchedResultsController::NSFetchedResultsController(std::shared_ptr<NSFetchRequest> request,
                                                       std::shared_ptr<NSManagedObjectContext> context,
                                                       std::string sectionNameKeyPath, std::string cacheName)
    : request_(std::move(request)),
      context_(std::move(context)),
      sectionNameKeyPath_(std::move(sectionNameKeyPath)),
      cacheName_(std::move(cacheName)) {
    if (!request_ || !context_)
        NSException::raise(NSInvalidArgumentException,
                           "An instance of NSFetchedResultsController needs a fetch request and a context");
    // The sort descriptors are required because contextDidChange places changed and new objects by
    // them alone; without any, every object would tie with every other.
    if (!request_->sortDescriptors() || request_->sortDescriptors()->count() == 0)
        NSException::raise(NSInvalidArgumentException,
                           "An instance of NSFetchedResultsController requires a fetch request with sort descriptors");
    // performFetch casts each result to NSManagedObject without a check, so requests for other
    // kinds of result are refused here.
    if (request_->resultType() != NSManagedObjectResultType)
        NSException::raise(NSInvalidArgumentException,
                           "An instance of NSFetchedResultsController requires a fetch request of managed objects");
}

std::shared_ptr<NSFetchedResultsController> NSFetchedResultsController::initWithFetchRequest(
    std::shared_ptr<NSFetchRequest> request, std::shared_ptr<NSManagedObjectContext> context,
    std::string sectionNameKeyPath, std::string cacheName) {
    return std::make_shared<NSFetchedResultsController>(std::move(request), std::move(context),
                                                        std::move(sectionNameKeyPath), std::move(cacheName));
}

NSFetchedResultsController::~NSFetchedResultsController() {
    // There is no observer until the first successful performFetch, hence the test.
    if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
}

// Runs the request, replaces the whole state with its results and then starts to follow the
// context. A failed fetch returns before anything is touched, so the earlier results stay in
// place. The delegate is told nothing of the new results by this method.
bool NSFetchedResultsController::performFetch(std::shared_ptr<NSError>* error) {
    auto results = context_->executeFetchRequest(request_, error);
    if (!results) return false;
    State state;
    state.entries.reserve(results->count());
    for (const auto& element : *results)
        state.entries.push_back(entryFor(std::static_pointer_cast<NSManagedObject>(element)));
    state.sections = sectionsOf(state.entries.size(),
                                [&](std::size_t i) -> const std::string& { return state.entries[i].sectionName; });
    install(std::move(state));
    // Registered once, however often performFetch is called; a second observer would handle each
    // change twice.
    if (!observer_) {
        // The block holds the controller weakly. A strong reference would keep it alive through
        // the notification center, and the destructor that removes the observer would never run.
        std::weak_ptr<NSFetchedResultsController> weak =
            std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
        // Passing context_ as the sender limits this to notifications from the controller's own
        // context.
        observer_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSManagedObjectContextObjectsDidChangeNotification, context_, nullptr,
            [weak](const std::shared_ptr<NSNotification>& notification) {
                if (auto controller = weak.lock()) controller->contextDidChange(notification);
            });
    }
    return true;
}

std::shared_ptr<NSManagedObject> NSFetchedResultsController::objectAtIndexPath(
    const std::shared_ptr<NSIndexPath>& indexPath) const {
    // The section is checked before the row, because the row check reads that section's count. The
    // message likewise handles a nil path separately.
    if (!indexPath || indexPath->section() >= state_.sections.size() ||
        indexPath->row() >= state_.sections[indexPath->section()].count)
        NSException::raise(NSRangeException,
                           "-[NSFetchedResultsController objectAtIndexPath:]: no object at " +
                               (indexPath ? "index " + std::to_string(indexPath->row()) + " in section at index " +
                                                std::to_string(indexPath->section())
                                          : std::string("a nil index path")));
    const Section& section = state_.sections[indexPath->section()];
    // Sections are ranges over one flat list: in a section that starts at 3, row 2 is entry 5.
    return state_.entries[section.start + indexPath->row()].object;
}

// Looks up the object's flat position and finds its section by binary search. The search stops at
// the first section that starts after the position, so the one before it holds the object. With
// sections starting at 0, 3 and 5, position 4 stops at index 2, which gives section 1, row 1.
// Stepping back by one is possible because the first section starts at 0. An object not in the
// results gives nil.
std::shared_ptr<NSIndexPath> NSFetchedResultsController::indexPathForObject(
    const std::shared_ptr<NSManagedObject>& object) const {
    auto found = positions_.find(object.get());
    if (found == positions_.end()) return nullptr;
    const std::size_t position = found->second;
    auto section = std::upper_bound(state_.sections.begin(), state_.sections.end(), position,
                                    [](std::size_t p, const Section& s) { return p < s.start; }) -
                   1;
    return NSIndexPath::indexPathForRow(position - section->start,
                                        static_cast<std::size_t>(section - state_.sections.begin()));
}

// The delegate's title is used if it gives one. Otherwise the title is the first character of the
// name in upper case, "A" for "apple".
std::string NSFetchedResultsController::sectionIndexTitleForSectionName(const std::string& sectionName) {
    if (auto delegate = delegate_.lock()) {
        auto self = std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
        if (auto title = delegate->controllerSectionIndexTitleForSectionName(self, sectionName)) return title->text();
    }
    auto name = NSString::stringWithText(sectionName);
    // An empty name has no character at index 0 to ask for.
    if (name->length() == 0) return "";
    // Takes a whole composed sequence, so a letter followed by a combining accent is not cut in
    // two.
    const NSRange first = name->rangeOfComposedCharacterSequenceAtIndex(0);
    return name->substringToIndex(first.length)->uppercaseString()->text();
}

// Records an object's section name and sort values as they are now. contextDidChange runs after
// objects have changed, so the old values can be known only from this record; the unchanged
// objects are also compared by it without being read again.
NSFetchedResultsController::Entry NSFetchedResultsController::entryFor(
    const std::shared_ptr<NSManagedObject>& object) const {
    Entry entry{object, {}, {}};
    if (!sectionNameKeyPath_.empty()) {
        id value = object->valueForKeyPath(sectionNameKeyPath_);
        if (auto text = as<NSString>(value)) {
            // A string is used as it is, any other value by its description. Nil and NSNull leave
            // the name empty, so such objects share the section named "".
            entry.sectionName = text->text();
        } else if (!isNilOrNull(value)) {
            entry.sectionName = value->descriptionText();
        }
    }
    const auto descriptors = request_->sortDescriptors();
    entry.sortValues.reserve(descriptors->count());
    // One value per sort descriptor, in the same order, as the comparisons pair them up by index.
    for (const auto& descriptor : *descriptors)
        entry.sortValues.push_back(object->valueForKeyPath(static_cast<const NSSortDescriptor&>(*descriptor).key()));
    return entry;
}

// Cuts the list into runs of neighbors with the same name; it does not gather equal names from
// afar. Names A, A, B, A give three sections: A from 0 with 2, B from 2 with 1, and A from 3 with
// 1. The names come through a callback, so a new order can be cut up before its entries are put
// together.
std::vector<NSFetchedResultsController::Section> NSFetchedResultsController::sectionsOf(
    std::size_t count, const std::function<const std::string&(std::size_t)>& nameAt) const {
    std::vector<Section> sections;
    if (sectionNameKeyPath_.empty()) {
        // Without a key path there is one unnamed section, even for no objects. With a key path,
        // no objects means no sections.
        sections.push_back({"", 0, count});
        return sections;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = nameAt(i);
        if (sections.empty() || sections.back().name != name) sections.push_back({name, i, 0});
        ++sections.back().count;
    }
    return sections;
}

// Makes state the current results and rebuilds what is derived from it: the positions by object,
// the section infos and the array of all objects. State must not be replaced by any other route,
// or indexPathForObject and the sections would answer for old results.
void NSFetchedResultsController::install(State state) {
    state_ = std::move(state);
    std::vector<id> objects;
    objects.reserve(state_.entries.size());
    positions_.clear();
    positions_.reserve(state_.entries.size());
    for (std::size_t i = 0; i < state_.entries.size(); ++i) {
        objects.push_back(state_.entries[i].object);
        // Keyed by address, which stays valid because the entries in state_ hold the objects.
        positions_[state_.entries[i].object.get()] = i;
    }
    sections_.clear();
    for (const Section& section : state_.sections) {
        std::vector<id> members(objects.begin() + static_cast<std::ptrdiff_t>(section.start),
                                objects.begin() + static_cast<std::ptrdiff_t>(section.start + section.count));
        sections_.push_back(
            std::make_shared<NSFetchedResultsSectionInfo>(section.name, sectionIndexTitleForSectionName(section.name),
                                                          std::make_shared<NSArray>(std::move(members))));
    }
    // Comes last because it moves objects away, and the sections above copy their members out of
    // it.
    fetchedObjects_ = std::make_shared<NSArray>(std::move(objects));
}

// ---- Following the context ----

namespace {

using Objects = std::vector<std::shared_ptr<NSManagedObject>>;

// A key that is absent or holds no set gives an empty list, so callers can ask for every kind of
// change without testing first.
Objects objectsUnder(const std::shared_ptr<NSDictionary>& info, const std::string& key) {
    Objects objects;
    if (auto set = as<NSSet>(info->objectForKey(std::string_view(key))))
        for (const auto& element : *set)
            if (auto object = as<NSManagedObject>(element)) objects.push_back(std::move(object));
    return objects;
}

// The largest weight of a subsequence whose ranks increase, and which
// elements it keeps (weights are positive). A Fenwick tree over the ranks
// holds, per prefix, the best subsequence ending there.
std::vector<bool> heaviestIncreasing(const std::vector<std::size_t>& ranks, const std::vector<std::size_t>& weights) {
    const std::size_t n = ranks.size();
    struct Best {
        std::size_t weight = 0;
        std::size_t end = SIZE_MAX;  // the element ending it
    };
    std::vector<Best> tree(n + 1), best(n);
    std::vector<std::size_t> previous(n, SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        Best before;
        // Looks for the best subsequence among strictly smaller ranks. Slot r stands for rank r -
        // 1, so starting at ranks[i] leaves out the rank itself, and each step clears the lowest
        // set bit. Rank 6 reads slot 6 (ranks 4 and 5), then slot 4 (ranks 0 to 3). Ranks must be
        // below n to stay within the tree.
        for (std::size_t r = ranks[i]; r > 0; r &= r - 1)
            if (tree[r].weight > before.weight) before = tree[r];
        previous[i] = before.end;
        best[i] = {before.weight + weights[i], i};
        // Offers the new best to every slot whose range includes this rank, adding the lowest set
        // bit each time. With n = 8, rank 4 goes through slots 5, 6 and 8.
        for (std::size_t r = ranks[i] + 1; r <= n; r += r & (~r + 1))
            if (best[i].weight > tree[r].weight) tree[r] = best[i];
    }
    std::vector<bool> kept(n, false);
    std::size_t end = SIZE_MAX;
    std::size_t top = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (best[i].weight > top) top = best[i].weight, end = i;
    // Follows the links back from the heaviest end. Ranks 1, 0, 2 with weights 5, 2, 5 keep the
    // first and third elements, for a weight of 10.
    for (; end != SIZE_MAX; end = previous[end]) kept[end] = true;
    return kept;
}

// Reads b up to the length of a, so b must be at least as long.
bool sameValues(const std::vector<id>& a, const std::vector<id>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!isEqualObjects(a[i], b[i])) return false;
    return true;
}

}  // namespace

// Works in stages: sort the notification's objects into leaving, changed and joining; lay out the
// new order; tell moves from updates; install the new results; then call the delegate. The stages
// before the install only read the old state, and all paths are worked out there, while both
// orders are still at hand.
void NSFetchedResultsController::contextDidChange(const std::shared_ptr<NSNotification>& notification) {
    auto delegate = delegate_.lock();
    const auto& info = notification->userInfo();
    // Without a delegate the results are not followed and stay as last installed. The same holds
    // before the first fetch and for a notification without user info.
    if (!delegate || !fetchedObjects_ || !info) return;
    // A reference to the current state, not a copy. Everything that reads the old entries must be
    // done before they are moved into next.entries below.
    const State& old = state_;
    const std::size_t oldCount = old.entries.size();
    const auto descriptors = request_->sortDescriptors();
    // The order of two entries by the values they were placed by (current for
    // the changed and joining ones, unchanged for the others).
    auto order = [&](const Entry& a, const Entry& b) {
        for (std::size_t i = 0; i < descriptors->count(); ++i) {
            const auto result = static_cast<const NSSortDescriptor&>(*descriptors->objectAtIndex(i))
                                    .compareValues(a.sortValues[i], b.sortValues[i]);
            if (result != NSComparisonResult::NSOrderedSame) return static_cast<int>(result);
        }
        return 0;
    };

    // Which objects leave (removed), stay but changed (changed) and join (added).
    std::unordered_set<const NSManagedObject*> removed, changed, added;
    // The changed and joining objects with their new values, and the new
    // order as places in the old entries (unchanged objects) or in placed.
    struct Placed {
        Entry entry;
        std::size_t fixedBefore;  // changed: the unchanged objects that came before it
        std::size_t oldIndex;     // changed: its old position; joining: SIZE_MAX
        bool temporary;           // joining: saved rows first, by primary key
        int64_t key;
    };
    std::vector<Placed> placed;
    // One place in the new order: an index into placed when the flag is set, otherwise into the
    // old entries. It avoids copying entries while the order is being worked out.
    struct Ref {
        bool placed;
        std::size_t index;
    };
    std::vector<Ref> layout;
    // The one case that fetches again. Every old object counts as leaving and every fetched one as
    // joining, so an object found in both is reported as a delete and an insert.
    if (info->objectForKey(std::string_view(NSInvalidatedAllObjectsKey))) {
        for (const auto& entry : old.entries) removed.insert(entry.object.get());
        std::shared_ptr<NSError> error;
        if (auto results = context_->executeFetchRequest(request_, &error)) {
            for (const auto& element : *results) {
                auto object = std::static_pointer_cast<NSManagedObject>(element);
                added.insert(object.get());
                layout.push_back({true, placed.size()});
                // The fetch has already put the objects in order, so only SIZE_MAX matters here,
                // as the mark of a joining object. The other fields are read by the placing step,
                // which this branch skips.
                placed.push_back({entryFor(object), 0, SIZE_MAX, false, 0});
            }
        }
    } else {
        const std::string& entityName = request_->entityName();
        const auto predicate = request_->predicate();
        // Decides membership as the request would: not deleted, of the requested entity by name,
        // and accepted by the predicate, if there is one.
        auto matches = [&](const std::shared_ptr<NSManagedObject>& object) {
            if (object->isDeleted() || !object->entity() || object->entity()->name() != entityName) return false;
            try {
                return !predicate || predicate->evaluateWithObject(object);
            } catch (const NSExceptionError&) {
                return false;  // its row is gone
            }
        };
        Objects joining;
        auto join = [&](const std::shared_ptr<NSManagedObject>& object) {
            // The set lets an object in only once, even if it is listed under more than one key,
            // such as both updated and refreshed.
            if (added.insert(object.get()).second) joining.push_back(object);
        };
        // Deletions come first, so that an object also listed as updated or refreshed is skipped
        // below and cannot come back as changed.
        for (const auto& object : objectsUnder(info, NSDeletedObjectsKey))
            if (positions_.count(object.get())) removed.insert(object.get());
        for (const auto* key : {&NSUpdatedObjectsKey, &NSRefreshedObjectsKey}) {
            for (const auto& object : objectsUnder(info, *key)) {
                if (removed.count(object.get())) continue;
                const bool present = positions_.count(object.get()) > 0;
                // A change can move an object across the predicate: one in the results that no
                // longer matches leaves, and one outside that now matches joins.
                if (!matches(object)) {
                    if (present) removed.insert(object.get());
                } else if (present) {
                    changed.insert(object.get());
                } else {
                    join(object);
                }
            }
        }
        for (const auto& object : objectsUnder(info, NSInsertedObjectsKey))
            if (!positions_.count(object.get()) && matches(object)) join(object);
        // Nothing in the notification concerns these results, so the delegate gets no calls at
        // all, not even will and did change.
        if (removed.empty() && changed.empty() && added.empty()) return;

        // The objects that stay unchanged keep their order; the changed and new
        // ones are placed among them by the sort descriptors. On a tie a
        // changed object keeps its old place and a new one goes after the
        // objects already there, as a fetch orders rows of equal keys.
        std::vector<std::size_t> fixed;  // old positions
        for (std::size_t i = 0; i < oldCount; ++i) {
            const NSManagedObject* object = old.entries[i].object.get();
            if (removed.count(object)) continue;
            if (changed.count(object)) {
                // At this moment fixed holds just the unchanged objects ahead of this one. In A,
                // B, C, D with only C changed, C gets fixedBefore 2.
                placed.push_back({entryFor(old.entries[i].object), fixed.size(), i, false, 0});
            } else {
                fixed.push_back(i);
            }
        }
        for (const auto& object : joining)
            placed.push_back({entryFor(object), 0, SIZE_MAX, object->objectID()->isTemporaryID(),
                              CDAccess::primaryKey(*object->objectID())});
        // Sorts indexes and leaves placed itself alone, since the layout refers to its elements by
        // index.
        std::vector<std::size_t> placing(placed.size());
        for (std::size_t i = 0; i < placing.size(); ++i) placing[i] = i;
        std::stable_sort(placing.begin(), placing.end(), [&](std::size_t x, std::size_t y) {
            const Placed &a = placed[x], &b = placed[y];
            if (const int result = order(a.entry, b.entry)) return result < 0;
            // Among equal sort values, changed objects keep their old order and come before
            // joining ones, whose SIZE_MAX is larger than any position.
            if (a.oldIndex != b.oldIndex) return a.oldIndex < b.oldIndex;
            if (a.temporary != b.temporary) return !a.temporary;
            return a.key < b.key;
        });
        layout.reserve(fixed.size() + placed.size());
        std::size_t f = 0;
        // Merges the sorted placed objects with the unchanged ones. f counts the unchanged objects
        // already laid out and only goes forward; as placing is sorted, each search can start from
        // there.
        for (std::size_t x : placing) {
            const Placed& p = placed[x];
            // The unchanged objects from f on that sort before it, then those equal to it.
            auto isBefore = [&](std::size_t i, const Entry& e) { return order(old.entries[i], e) < 0; };
            // Two comparisons are needed because upper_bound passes the searched value first,
            // while lower_bound passes it second.
            auto isAfter = [&](const Entry& e, std::size_t i) { return order(e, old.entries[i]) < 0; };
            const auto first = fixed.begin() + static_cast<std::ptrdiff_t>(f);
            const std::size_t low =
                static_cast<std::size_t>(std::lower_bound(first, fixed.end(), p.entry, isBefore) - fixed.begin());
            const std::size_t high = static_cast<std::size_t>(
                std::upper_bound(fixed.begin() + static_cast<std::ptrdiff_t>(low), fixed.end(), p.entry, isAfter) -
                fixed.begin());
            // low to high spans the unchanged objects that tie with this one. A joining object
            // goes to the end of the ties; a changed one goes to its old place, limited to that
            // span. With unchanged keys 1, 3, 3, 5 and a new key of 3, low is 1 and high is 3, so
            // fixedBefore 0 gives 1, 2 stays 2, and 4 gives 3.
            const std::size_t at = p.oldIndex == SIZE_MAX ? high : std::clamp(p.fixedBefore, low, high);
            for (; f < at; ++f) layout.push_back({false, fixed[f]});
            layout.push_back({true, x});
        }
        for (; f < fixed.size(); ++f) layout.push_back({false, fixed[f]});
    }
    // Returns a reference into placed or the old entries, so it may be used only until the entries
    // are moved out.
    auto entryAt = [&](const Ref& ref) -> const Entry& {
        return ref.placed ? placed[ref.index].entry : old.entries[ref.index];
    };
    State next;
    next.sections =
        sectionsOf(layout.size(), [&](std::size_t i) -> const std::string& { return entryAt(layout[i]).sectionName; });

    // Paths before and after.
    auto sectionIndexes = [](const std::vector<Section>& sections, std::size_t count) {
        std::vector<std::size_t> sectionOf(count);
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t i = 0; i < sections[s].count; ++i) sectionOf[sections[s].start + i] = s;
        return sectionOf;
    };
    const auto oldSection = sectionIndexes(old.sections, oldCount),
               newSection = sectionIndexes(next.sections, layout.size());
    auto pathIn = [](const std::vector<Section>& sections, const std::vector<std::size_t>& sectionOf,
                     std::size_t position) {
        const std::size_t section = sectionOf[position];
        return NSIndexPath::indexPathForRow(position - sections[section].start, section);
    };

    // Sections are told apart by name (and by occurrence, should a name come twice).
    auto sectionKeys = [](const std::vector<Section>& sections) {
        std::vector<std::string> keys;
        std::unordered_map<std::string, std::size_t> seen;
        // The count tells repeated names apart: A, B, A become A with 0, B with 0 and A with 1. If
        // one A goes away, it is the key with 1 that is missing.
        for (const auto& section : sections)
            keys.push_back(section.name + '\x1f' + std::to_string(seen[section.name]++));
        return keys;
    };
    const auto oldKeys = sectionKeys(old.sections), newKeys = sectionKeys(next.sections);
    const std::unordered_set<std::string> oldKeySet(oldKeys.begin(), oldKeys.end()),
        newKeySet(newKeys.begin(), newKeys.end());

    // Of the objects that stay, the unchanged ones keep their order, so the
    // changed ones that keep theirs among them are updates and the rest moves.
    // The kept set is the heaviest order-keeping subsequence: unchanged objects
    // outweigh everything, changed objects whose sort values stayed the same
    // outweigh those whose values changed.
    std::vector<std::size_t> rank(oldCount, SIZE_MAX);
    std::size_t stable = 0;
    // Numbers the old objects that stay, without gaps. With A, B, C and B removed, A has rank 0
    // and C has rank 1, so the ranks lie below the number of stayers, as heaviestIncreasing needs.
    for (std::size_t i = 0; i < oldCount; ++i)
        if (!removed.count(old.entries[i].object.get())) rank[i] = stable++;
    std::vector<std::size_t> ranks, weights, stayers;  // stayers: new positions
    for (std::size_t j = 0; j < layout.size(); ++j) {
        const Ref& ref = layout[j];
        // Joining objects have no old position to compare with and are reported as inserts.
        if (ref.placed && placed[ref.index].oldIndex == SIZE_MAX) continue;
        const std::size_t i = ref.placed ? placed[ref.index].oldIndex : ref.index;
        ranks.push_back(rank[i]);
        stayers.push_back(j);
        if (!ref.placed) {
            // One more than all changed objects together can weigh at 2 each: with three changed
            // objects it is 7 against at most 6. So no unchanged object is ever given up to keep
            // changed ones in place.
            weights.push_back(2 * changed.size() + 1);
        } else {
            // Decides which of two changed objects that swapped places is the one that moved. If
            // A's sort value went past B's while B's stayed the same, B weighs 2 and is kept as an
            // update, and A is the move.
            weights.push_back(sameValues(old.entries[i].sortValues, placed[ref.index].entry.sortValues) ? 2 : 1);
        }
    }
    const std::vector<bool> kept = heaviestIncreasing(ranks, weights);

    struct Change {
        std::shared_ptr<NSManagedObject> object;
        std::shared_ptr<NSIndexPath> from, to;
    };
    std::vector<Change> deletes, inserts, moves, updates;
    for (std::size_t i = 0; i < oldCount; ++i)
        if (removed.count(old.entries[i].object.get()))
            deletes.push_back({old.entries[i].object, pathIn(old.sections, oldSection, i), nullptr});
    for (std::size_t k = 0; k < stayers.size(); ++k) {
        const std::size_t j = stayers[k];
        // Unchanged objects can have a new index path too, but they get no call of their own:
        // their shift follows from the other changes.
        if (!layout[j].placed) continue;
        const Placed& p = placed[layout[j].index];
        Change change{p.entry.object, pathIn(old.sections, oldSection, p.oldIndex),
                      pathIn(next.sections, newSection, j)};
        // An object can keep its order and still change sections, for example from last in one to
        // first in the next, so a new section name also counts as a move.
        const bool moved = !kept[k] || old.entries[p.oldIndex].sectionName != p.entry.sectionName;
        (moved ? moves : updates).push_back(std::move(change));
    }
    for (std::size_t j = 0; j < layout.size(); ++j)
        if (layout[j].placed && placed[layout[j].index].oldIndex == SIZE_MAX)
            inserts.push_back({placed[layout[j].index].entry.object, nullptr, pathIn(next.sections, newSection, j)});

    // The new results take the entries over; the old ones are done with.
    next.entries.reserve(layout.size());
    for (const Ref& ref : layout)
        next.entries.push_back(ref.placed ? std::move(placed[ref.index].entry) : std::move(state_.entries[ref.index]));
    // install replaces sections_, but the delegate must still be given the infos of the sections
    // that went away.
    const auto oldSectionInfos = sections_;
    // Comes before the first delegate call, so a delegate that asks the controller, even in
    // controllerWillChangeContent, sees the new results.
    install(std::move(next));
    auto self = std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
    delegate->controllerWillChangeContent(self);
    // Deleted sections are reported with their index in the old list, inserted ones with their
    // index in the new list.
    for (std::size_t s = 0; s < oldKeys.size(); ++s)
        if (!newKeySet.count(oldKeys[s]))
            delegate->controllerDidChangeSection(self, oldSectionInfos[s], s, NSFetchedResultsChangeDelete);
    for (std::size_t s = 0; s < newKeys.size(); ++s)
        if (!oldKeySet.count(newKeys[s]))
            delegate->controllerDidChangeSection(self, sections_[s], s, NSFetchedResultsChangeInsert);
    // Used for moves and updates only, where both paths are set; a delete has no target path to
    // compare.
    auto byTarget = [](const Change& a, const Change& b) {
        return a.to->compare(*b.to) == NSComparisonResult::NSOrderedAscending;
    };
    std::sort(moves.begin(), moves.end(), byTarget);
    std::sort(updates.begin(), updates.end(), byTarget);
    // In every call the from path counts in the old results and the to path in the new ones.
    // Deletes go out in old order and inserts in new order, as they were gathered that way.
    for (const auto& change : deletes)
        delegate->controllerDidChangeObject(self, change.object, change.from, NSFetchedResultsChangeDelete, nullptr);
    for (const auto& change : inserts)
        delegate->controllerDidChangeObject(self, change.object, nullptr, NSFetchedResultsChangeInsert, change.to);
    for (const auto& change : moves)
        delegate->controllerDidChangeObject(self, change.object, change.from, NSFetchedResultsChangeMove, change.to);
    for (const auto& change : updates)
        delegate->controllerDidChangeObject(self, change.object, change.from, NSFetchedResultsChangeUpdate, change.to);
    delegate->controllerDidChangeContent(self);
}
