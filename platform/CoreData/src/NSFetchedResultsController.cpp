// Fetched results in sections, kept current from the context's change
// notifications: the new results are worked out from the old ones and the
// changed objects alone (no fetch), then compared with the old ones to tell
// the delegate what moved.
#include "CoreData/NSFetchedResultsController.h"

#include <algorithm>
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
    if (!request_->sortDescriptors() || request_->sortDescriptors()->count() == 0)
        NSException::raise(NSInvalidArgumentException,
                           "An instance of NSFetchedResultsController requires a fetch request with sort descriptors");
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
    if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
}

bool NSFetchedResultsController::performFetch(std::shared_ptr<NSError>* error) {
    auto results = context_->executeFetchRequest(request_, error);
    if (!results) return false;
    State state;
    state.entries.reserve(results->count());
    for (const auto& element : *results)
        state.entries.push_back(entryFor(std::static_pointer_cast<NSManagedObject>(element)));
    state.sections = sectionsOf(state.entries);
    install(std::move(state));
    if (!observer_) {
        std::weak_ptr<NSFetchedResultsController> weak =
            std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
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
    if (!indexPath || indexPath->section() >= state_.sections.size() ||
        indexPath->row() >= state_.sections[indexPath->section()].count)
        NSException::raise(NSRangeException,
                           "-[NSFetchedResultsController objectAtIndexPath:]: no object at " +
                               (indexPath ? "index " + std::to_string(indexPath->row()) + " in section at index " +
                                                std::to_string(indexPath->section())
                                          : std::string("a nil index path")));
    const Section& section = state_.sections[indexPath->section()];
    return state_.entries[section.start + indexPath->row()].object;
}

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

std::string NSFetchedResultsController::sectionIndexTitleForSectionName(const std::string& sectionName) {
    if (auto delegate = delegate_.lock()) {
        auto self = std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
        if (auto title = delegate->controllerSectionIndexTitleForSectionName(self, sectionName)) return title->text();
    }
    auto name = NSString::stringWithText(sectionName);
    if (name->length() == 0) return "";
    const NSRange first = name->rangeOfComposedCharacterSequenceAtIndex(0);
    return name->substringToIndex(first.length)->uppercaseString()->text();
}

NSFetchedResultsController::Entry NSFetchedResultsController::entryFor(
    const std::shared_ptr<NSManagedObject>& object) const {
    Entry entry{object, {}, {}};
    if (!sectionNameKeyPath_.empty()) {
        id value = object->valueForKeyPath(sectionNameKeyPath_);
        if (auto text = as<NSString>(value)) {
            entry.sectionName = text->text();
        } else if (!isNilOrNull(value)) {
            entry.sectionName = value->descriptionText();
        }
    }
    const auto descriptors = request_->sortDescriptors();
    entry.sortValues.reserve(descriptors->count());
    for (const auto& descriptor : *descriptors)
        entry.sortValues.push_back(object->valueForKeyPath(static_cast<const NSSortDescriptor&>(*descriptor).key()));
    return entry;
}

std::vector<NSFetchedResultsController::Section> NSFetchedResultsController::sectionsOf(
    const std::vector<Entry>& entries) const {
    std::vector<Section> sections;
    if (sectionNameKeyPath_.empty()) {
        sections.push_back({"", 0, entries.size()});
        return sections;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (sections.empty() || sections.back().name != entries[i].sectionName)
            sections.push_back({entries[i].sectionName, i, 0});
        ++sections.back().count;
    }
    return sections;
}

void NSFetchedResultsController::install(State state) {
    state_ = std::move(state);
    std::vector<id> objects;
    objects.reserve(state_.entries.size());
    positions_.clear();
    positions_.reserve(state_.entries.size());
    for (std::size_t i = 0; i < state_.entries.size(); ++i) {
        objects.push_back(state_.entries[i].object);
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
    fetchedObjects_ = std::make_shared<NSArray>(std::move(objects));
}

// ---- Following the context ----

namespace {

using Objects = std::vector<std::shared_ptr<NSManagedObject>>;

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
        for (std::size_t r = ranks[i]; r > 0; r &= r - 1)
            if (tree[r].weight > before.weight) before = tree[r];
        previous[i] = before.end;
        best[i] = {before.weight + weights[i], i};
        for (std::size_t r = ranks[i] + 1; r <= n; r += r & (~r + 1))
            if (best[i].weight > tree[r].weight) tree[r] = best[i];
    }
    std::vector<bool> kept(n, false);
    std::size_t end = SIZE_MAX;
    std::size_t top = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (best[i].weight > top) top = best[i].weight, end = i;
    for (; end != SIZE_MAX; end = previous[end]) kept[end] = true;
    return kept;
}

bool sameValues(const std::vector<id>& a, const std::vector<id>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!isEqualObjects(a[i], b[i])) return false;
    return true;
}

}  // namespace

void NSFetchedResultsController::contextDidChange(const std::shared_ptr<NSNotification>& notification) {
    auto delegate = delegate_.lock();
    const auto& info = notification->userInfo();
    if (!delegate || !fetchedObjects_ || !info) return;
    const State old = state_;
    const std::size_t oldCount = old.entries.size();
    const auto descriptors = request_->sortDescriptors();
    auto order = [&](const Entry& a, const Entry& b) {
        for (const auto& descriptor : *descriptors) {
            const auto result = static_cast<const NSSortDescriptor&>(*descriptor).compareObject(a.object, b.object);
            if (result != NSComparisonResult::NSOrderedSame) return static_cast<int>(result);
        }
        return 0;
    };

    // Which objects leave (removed), stay but changed (changed) and join (added).
    std::unordered_set<const NSManagedObject*> removed, changed, added;
    Objects joining;
    State next;
    if (info->objectForKey(std::string_view(NSInvalidatedAllObjectsKey))) {
        for (const auto& entry : old.entries) removed.insert(entry.object.get());
        std::shared_ptr<NSError> error;
        if (auto results = context_->executeFetchRequest(request_, &error)) {
            for (const auto& element : *results) {
                auto object = std::static_pointer_cast<NSManagedObject>(element);
                added.insert(object.get());
                next.entries.push_back(entryFor(object));
            }
        }
    } else {
        const std::string& entityName = request_->entityName();
        const auto predicate = request_->predicate();
        auto matches = [&](const std::shared_ptr<NSManagedObject>& object) {
            if (object->isDeleted() || !object->entity() || object->entity()->name() != entityName) return false;
            try {
                return !predicate || predicate->evaluateWithObject(object);
            } catch (const NSExceptionError&) {
                return false;  // its row is gone
            }
        };
        for (const auto& object : objectsUnder(info, NSDeletedObjectsKey))
            if (positions_.count(object.get())) removed.insert(object.get());
        auto join = [&](const std::shared_ptr<NSManagedObject>& object) {
            if (added.insert(object.get()).second) joining.push_back(object);
        };
        for (const auto* key : {&NSUpdatedObjectsKey, &NSRefreshedObjectsKey}) {
            for (const auto& object : objectsUnder(info, *key)) {
                if (removed.count(object.get())) continue;
                const bool present = positions_.count(object.get()) > 0;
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
        if (removed.empty() && changed.empty() && added.empty()) return;

        // The objects that stay unchanged keep their order; the changed and new
        // ones are placed among them by the sort descriptors. On a tie a
        // changed object keeps its old place and a new one goes after the
        // objects already there, as a fetch orders rows of equal keys.
        struct Placed {
            Entry entry;
            std::size_t fixedBefore;  // changed: the unchanged objects that came before it
            std::size_t oldIndex;     // changed: its old position; new: SIZE_MAX
            bool temporary;           // new: saved rows first, by primary key
            int64_t key;
        };
        std::vector<Entry> fixed;
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < oldCount; ++i) {
            const NSManagedObject* object = old.entries[i].object.get();
            if (removed.count(object)) continue;
            if (changed.count(object)) {
                placed.push_back({entryFor(old.entries[i].object), fixed.size(), i, false, 0});
            } else {
                fixed.push_back(old.entries[i]);
            }
        }
        for (const auto& object : joining)
            placed.push_back({entryFor(object), 0, SIZE_MAX, object->objectID()->isTemporaryID(),
                              CDAccess::primaryKey(*object->objectID())});
        std::stable_sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
            if (const int result = order(a.entry, b.entry)) return result < 0;
            if (a.oldIndex != b.oldIndex) return a.oldIndex < b.oldIndex;
            if (a.temporary != b.temporary) return !a.temporary;
            return a.key < b.key;
        });
        next.entries.reserve(fixed.size() + placed.size());
        std::size_t f = 0;
        for (auto& p : placed) {
            while (f < fixed.size()) {
                const int result = order(p.entry, fixed[f]);
                const bool before = result < 0 || (result == 0 && p.oldIndex != SIZE_MAX && p.fixedBefore <= f);
                if (before) break;
                next.entries.push_back(std::move(fixed[f++]));
            }
            next.entries.push_back(std::move(p.entry));
        }
        while (f < fixed.size()) next.entries.push_back(std::move(fixed[f++]));
    }
    next.sections = sectionsOf(next.entries);

    // Paths before and after.
    auto sectionIndexes = [](const State& state) {
        std::vector<std::size_t> sectionOf(state.entries.size());
        for (std::size_t s = 0; s < state.sections.size(); ++s)
            for (std::size_t i = 0; i < state.sections[s].count; ++i) sectionOf[state.sections[s].start + i] = s;
        return sectionOf;
    };
    const auto oldSection = sectionIndexes(old), newSection = sectionIndexes(next);
    auto pathIn = [](const State& state, const std::vector<std::size_t>& sectionOf, std::size_t position) {
        const std::size_t section = sectionOf[position];
        return NSIndexPath::indexPathForRow(position - state.sections[section].start, section);
    };
    std::unordered_map<const NSManagedObject*, std::size_t> newPosition;
    newPosition.reserve(next.entries.size());
    for (std::size_t i = 0; i < next.entries.size(); ++i) newPosition[next.entries[i].object.get()] = i;

    // Sections are told apart by name (and by occurrence, should a name come twice).
    auto sectionKeys = [](const State& state) {
        std::vector<std::string> keys;
        std::unordered_map<std::string, std::size_t> seen;
        for (const auto& section : state.sections)
            keys.push_back(section.name + '\x1f' + std::to_string(seen[section.name]++));
        return keys;
    };
    const auto oldKeys = sectionKeys(old), newKeys = sectionKeys(next);
    const std::unordered_set<std::string> oldKeySet(oldKeys.begin(), oldKeys.end()),
        newKeySet(newKeys.begin(), newKeys.end());

    // Of the objects that stay, the unchanged ones keep their order, so the
    // changed ones that keep theirs among them are updates and the rest moves.
    // The kept set is the heaviest order-keeping subsequence: unchanged objects
    // outweigh everything, changed objects whose sort values stayed the same
    // outweigh those whose values changed.
    std::vector<std::size_t> rank(oldCount, SIZE_MAX);
    std::size_t stable = 0;
    for (std::size_t i = 0; i < oldCount; ++i)
        if (!removed.count(old.entries[i].object.get())) rank[i] = stable++;
    std::vector<std::size_t> ranks, weights, oldIndexOf;
    for (const auto& entry : next.entries) {
        if (added.count(entry.object.get())) continue;
        const std::size_t i = positions_.at(entry.object.get());
        ranks.push_back(rank[i]);
        oldIndexOf.push_back(i);
        if (!changed.count(entry.object.get())) {
            weights.push_back(2 * changed.size() + 1);
        } else {
            weights.push_back(sameValues(old.entries[i].sortValues, entry.sortValues) ? 2 : 1);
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
            deletes.push_back({old.entries[i].object, pathIn(old, oldSection, i), nullptr});
    for (std::size_t k = 0; k < ranks.size(); ++k) {
        const std::size_t i = oldIndexOf[k];
        const Entry& before = old.entries[i];
        if (!changed.count(before.object.get())) continue;
        const std::size_t j = newPosition.at(before.object.get());
        Change change{before.object, pathIn(old, oldSection, i), pathIn(next, newSection, j)};
        const bool moved = !kept[k] || before.sectionName != next.entries[j].sectionName;
        (moved ? moves : updates).push_back(std::move(change));
    }
    for (std::size_t j = 0; j < next.entries.size(); ++j)
        if (added.count(next.entries[j].object.get()))
            inserts.push_back({next.entries[j].object, nullptr, pathIn(next, newSection, j)});
    if (deletes.empty() && inserts.empty() && moves.empty() && updates.empty()) return;

    const auto oldSectionInfos = sections_;
    install(std::move(next));
    auto self = std::static_pointer_cast<NSFetchedResultsController>(NSObject::self());
    delegate->controllerWillChangeContent(self);
    for (std::size_t s = 0; s < oldKeys.size(); ++s)
        if (!newKeySet.count(oldKeys[s]))
            delegate->controllerDidChangeSection(self, oldSectionInfos[s], s, NSFetchedResultsChangeDelete);
    for (std::size_t s = 0; s < newKeys.size(); ++s)
        if (!oldKeySet.count(newKeys[s]))
            delegate->controllerDidChangeSection(self, sections_[s], s, NSFetchedResultsChangeInsert);
    auto byTarget = [](const Change& a, const Change& b) {
        return a.to->compare(*b.to) == NSComparisonResult::NSOrderedAscending;
    };
    std::sort(moves.begin(), moves.end(), byTarget);
    std::sort(updates.begin(), updates.end(), byTarget);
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
