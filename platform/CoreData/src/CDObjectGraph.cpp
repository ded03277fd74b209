// How managed objects hold and change their values: faulting, relationship
// changes with inverse maintenance, and the state changes contexts make.
#include "CDAccess.h"
#include "CDToManyProxy.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"

namespace {

constexpr std::size_t kAppend = static_cast<std::size_t>(-1);

[[noreturn]] void raiseInaccessible(const NSManagedObject& object, const std::string& why) {
    auto id = object.objectID();
    NSException::raise(
        NSObjectInaccessibleException,
        "The object " + (id ? id->descriptionText() : std::string("(no id)")) + " cannot be fulfilled: " + why);
}

bool sameID(const id& a, const id& b) { return isEqualObjects(a, b); }

// Announces a change of key around the mutation when asked to.
template <class Mutation>
void announce(NSManagedObject& object, const std::string& key, bool notify, Mutation mutation) {
    // Asked once and kept, so that willChange is matched by didChange even if the mutation alters
    // the answer.
    const bool on = notify && object.automaticallyNotifiesObserversForKey(key);
    if (on) object.willChangeValueForKey(key);
    mutation();
    if (on) object.didChangeValueForKey(key);
}

std::shared_ptr<NSManagedObject> strong(NSManagedObject& object) {
    return std::static_pointer_cast<NSManagedObject>(object.self());
}

}  // namespace

std::shared_ptr<NSManagedObject> CDAccess::makeObject(const std::shared_ptr<NSEntityDescription>& entity) {
    if (!entity) NSException::raise(NSInvalidArgumentException, "A managed object needs an entity");
    auto model = entity->managedObjectModel();
    if (!model)
        NSException::raise(NSInvalidArgumentException,
                           "The entity " + entity->name() + " belongs to no model; add it to one first");
    // Must come before the layout is read, which is null until the model is sealed. From here on
    // the model is immutable.
    CDModelLayout::seal(*model);
    const CDEntityLayout* layout = CDAccess::layout(*entity);
    auto object = NSManagedObject::makeObjectOfClass(entity->managedObjectClassName());
    object->entity_ = entity;
    object->layout_ = layout;
    return object;
}

const CDEntityLayout& CDAccess::layoutOf(const NSManagedObject& object) {
    if (!object.layout_)
        NSException::raise(NSInternalInconsistencyException,
                           "A managed object was made without an entity; use initWithEntity");
    return *object.layout_;
}

int CDAccess::slotOf(const NSManagedObject& object, const std::string& key) { return layoutOf(object).slot(key); }

// values_ stays empty until the first change, and until then the committed row is also the current
// state. The result refers into the vector, so callers that go on to change the slot copy it
// first.
const id& CDAccess::current(const NSManagedObject& object, int slot) {
    const auto index = static_cast<std::size_t>(slot);
    return object.values_.empty() ? object.committed_[index] : object.values_[index];
}

const id& CDAccess::committed(const NSManagedObject& object, int slot) {
    static const id none;
    return object.committed_.empty() ? none : object.committed_[static_cast<std::size_t>(slot)];
}

// Gives the object its own working row on the first write. The copy is shallow: to-many lists are
// still shared with committed_ and must be cloned before they are changed.
std::vector<id>& CDAccess::currentValues(NSManagedObject& object) {
    if (object.values_.empty()) object.values_ = object.committed_;
    return object.values_;
}

// Compares values, not writes: setting an attribute to something else and back counts as unchanged
// here, though the object stays marked as updated.
bool CDAccess::slotChanged(const NSManagedObject& object, int slot) {
    if (object.values_.empty()) return false;
    const auto index = static_cast<std::size_t>(slot);
    const id& now = object.values_[index];
    const id& then = committed(object, slot);
    const CDSlot& s = object.layout_->slots[index];
    if (!s.isToMany()) return !isEqualObjects(now, then);
    // The same list object in both rows means it was loaded but not written, which spares a
    // comparison of members.
    if (now.get() == then.get()) return false;
    // A new object's list against no row: changed once it has members.
    if (!then) return now && !static_cast<const CDToManyValue&>(*now).members().empty();
    if (!now) return true;
    return !static_cast<const CDToManyValue&>(*now).sameAs(static_cast<const CDToManyValue&>(*then), s.ordered);
}

// Turns a fault into a full object and reports failure rather than raising. A row already held is
// used without reading; otherwise the context must be alive. A failed read is remembered in
// inaccessible_, so later calls fail without reading until fillRow or mergeRow clears it.
bool CDAccess::tryFire(NSManagedObject& object) {
    if (!object.fault_) return true;
    if (!object.hasRow_) {
        auto context = object.context_.lock();
        if (!context || object.inaccessible_) return false;
        CDRow row;
        if (!readRow(*context, *object.objectID_, row)) {
            object.inaccessible_ = true;
            return false;
        }
        fillRow(object, std::move(row));
    }
    // Cleared before awakeFromFetch, because an override that uses a setter would otherwise fire
    // the object again and recurse.
    object.fault_ = false;
    object.awakeFromFetch();
    return true;
}

// The raising form of tryFire. The context is checked first so that a detached object gets its own
// reason.
void CDAccess::fire(NSManagedObject& object) {
    if (!object.fault_) return;
    if (!object.hasRow_) {
        if (!object.context_.lock()) raiseInaccessible(object, "it is no longer in a context");
        if (object.inaccessible_ || !tryFire(object)) raiseInaccessible(object, "its row no longer exists");
        return;
    }
    tryFire(object);
}

// Replaces the held values with the row and drops local changes. fault_ is left to the caller.
void CDAccess::fillRow(NSManagedObject& object, CDRow&& row) {
    object.committed_ = std::move(row.values);
    object.values_.clear();
    object.version_ = row.version;
    object.hasRow_ = true;
    object.inaccessible_ = false;
}

// A to-many slot stays null until its members are first needed. A new object, a temporary
// identifier or a lost context gives an empty list, not a failure.
void CDAccess::loadToMany(NSManagedObject& object, int slot) {
    const auto index = static_cast<std::size_t>(slot);
    if (current(object, slot)) return;
    std::shared_ptr<CDToManyValue> value;
    auto context = object.context_.lock();
    if (context && object.hasRow_ && !object.objectID_->isTemporaryID()) {
        value = std::make_shared<CDToManyValue>(readMembers(*context, object, slot));
    } else {
        value = std::make_shared<CDToManyValue>();
    }
    // Both rows get the same list object, so loading does not count as a change in slotChanged. A
    // later write sees that it is shared and clones it.
    object.committed_[index] = value;
    if (!object.values_.empty()) object.values_[index] = value;
}

std::vector<std::shared_ptr<NSManagedObject>> CDAccess::members(NSManagedObject& object, int slot) {
    std::vector<std::shared_ptr<NSManagedObject>> result;
    auto context = object.context_.lock();
    if (!context) {
        return result;
    }
    loadToMany(object, slot);
    const auto& value = static_cast<const CDToManyValue&>(*current(object, slot));
    result.reserve(value.members().size());
    for (const auto& member : value.members()) result.push_back(objectFor(*context, member));
    return result;
}

std::shared_ptr<NSManagedObject> CDAccess::target(NSManagedObject& object, int slot) {
    auto id = std::static_pointer_cast<NSManagedObjectID>(current(object, slot));
    if (!id) return nullptr;
    auto context = object.context_.lock();
    return context ? objectFor(*context, id) : nullptr;
}

// An inserted or deleted object is not also listed as updated, and one without a context has
// nowhere to be listed. updated takes the object once, while pendingUpdated is told of every
// change.
void CDAccess::markChanged(NSManagedObject& object) {
    auto context = object.context_.lock();
    if (!context || object.inserted_ || object.deleted_) return;
    CDContextState& state = *context->state_;
    auto self = strong(object);
    if (!object.updated_) {
        object.updated_ = true;
        state.updated.add(self);
    }
    state.pendingUpdated.add(self);
}

// Reloads the live proxies of one slot, or of all slots when slot is negative, and drops expired
// ones on the way.
void CDAccess::refreshProxies(NSManagedObject& object, int slot) {
    if (object.proxies_.empty()) return;
    // Strong references are gathered first and reload runs after the loop, so a reload that
    // touches proxies_ cannot upset the iteration.
    std::vector<std::shared_ptr<CDToManyProxy>> live;
    auto& proxies = object.proxies_;
    for (auto it = proxies.begin(); it != proxies.end();) {
        if (auto proxy = it->lock()) {
            if (slot < 0 || proxy->slot() == slot) live.push_back(proxy);
            ++it;
        } else {
            it = proxies.erase(it);
        }
    }
    for (const auto& proxy : live) proxy->reload();
}

void CDAccess::setAttribute(NSManagedObject& object, int slot, const id& value, bool notify) {
    // A write to an unfilled fault would be lost, because filling the row later clears values_.
    fire(object);
    const std::string& key = object.layout_->slots[static_cast<std::size_t>(slot)].name;
    announce(object, key, notify, [&] {
        currentValues(object)[static_cast<std::size_t>(slot)] = value;
        markChanged(object);
    });
}

// Changes the to-one and, with maintain, the other ends: the old target, the new one and, for
// one-to-one, the new target's previous partner. Those nested calls pass maintain as false, so
// each changes one side and the recursion ends.
void CDAccess::setToOne(NSManagedObject& object, int slot, NSManagedObject* newTarget, bool notify, bool maintain) {
    fire(object);
    const CDSlot& s = object.layout_->slots[static_cast<std::size_t>(slot)];
    // Held by value, since the mutation below overwrites the slot that current refers to.
    const id oldID = current(object, slot);
    const id newID = newTarget ? id(newTarget->objectID_) : nullptr;
    if (sameID(oldID, newID)) return;
    announce(object, s.name, notify, [&] {
        currentValues(object)[static_cast<std::size_t>(slot)] = newID;
        markChanged(object);
    });
    if (!maintain || s.inverse < 0) return;
    auto context = object.context_.lock();
    if (!context) return;
    const CDSlot& inverse = s.destination->slots[static_cast<std::size_t>(s.inverse)];
    if (oldID) {
        auto old = objectFor(*context, std::static_pointer_cast<NSManagedObjectID>(oldID));
        // A former target that cannot be filled is skipped, as it has no loaded inverse to
        // correct. The new target is fired with the raising form instead.
        if (tryFire(*old)) {
            if (inverse.isToMany()) {
                removeMember(*old, s.inverse, object, notify, false);
            } else if (sameID(current(*old, s.inverse), object.objectID_)) {
                setToOne(*old, s.inverse, nullptr, notify, false);
            }
        }
    }
    if (!newTarget) return;
    fire(*newTarget);
    if (inverse.isToMany()) {
        addMember(*newTarget, s.inverse, object, kAppend, notify, false);
        return;
    }
    // One-to-one: the target's previous partner loses it.
    const id previousID = current(*newTarget, s.inverse);
    // With A paired to X and B to Y, setting A to Y has by now cleared X; here B loses Y, and the
    // last call points Y at A.
    if (previousID && !sameID(previousID, object.objectID_)) {
        auto previous = objectFor(*context, std::static_pointer_cast<NSManagedObjectID>(previousID));
        if (tryFire(*previous) && sameID(current(*previous, slot), newTarget->objectID_))
            setToOne(*previous, slot, nullptr, notify, false);
    }
    setToOne(*newTarget, s.inverse, &object, notify, false);
}

// Inserts the member or, in an ordered relationship, moves it. A present member is left alone when
// the relationship is unordered, when index is kAppend or when it is already at index.
void CDAccess::addMember(NSManagedObject& object, int slot, NSManagedObject& member, std::size_t index, bool notify,
                         bool maintain) {
    fire(object);
    loadToMany(object, slot);
    const CDSlot& s = object.layout_->slots[static_cast<std::size_t>(slot)];
    const auto& memberID = member.objectID_;
    const auto& list = static_cast<const CDToManyValue&>(*current(object, slot));
    const bool present = list.contains(memberID);
    if (present && (!s.ordered || index == kAppend || list.indexOf(memberID) == index)) return;
    announce(object, s.name, notify, [&] {
        auto& value = currentValues(object)[static_cast<std::size_t>(slot)];
        // Copy on write: the list may be shared with the committed row or with other new objects.
        if (value.use_count() > 1) value = static_cast<const CDToManyValue&>(*value).clone();
        auto& members = static_cast<CDToManyValue&>(*value);
        // A move takes the member out first, so index is its place in the final list: A moved to 2
        // in A, B, C gives B, C, A.
        if (present) members.remove(memberID);
        members.insert(memberID, s.ordered ? index : kAppend);
        markChanged(object);
    });
    refreshProxies(object, slot);
    // A move leaves membership as it was, so the inverse needs no change.
    if (!maintain || s.inverse < 0 || present) return;
    const CDSlot& inverse = s.destination->slots[static_cast<std::size_t>(s.inverse)];
    if (inverse.isToMany()) {
        addMember(member, s.inverse, object, kAppend, notify, false);
        return;
    }
    fire(member);
    const id previousID = current(member, s.inverse);
    auto context = object.context_.lock();
    // A to-one inverse allows a single owner, so the previous owner's list loses the member before
    // the inverse is set to the new one.
    if (previousID && context && !sameID(previousID, object.objectID_)) {
        auto previous = objectFor(*context, std::static_pointer_cast<NSManagedObjectID>(previousID));
        if (tryFire(*previous)) removeMember(*previous, slot, member, notify, false);
    }
    setToOne(member, s.inverse, &object, notify, false);
}

// Does nothing, inverse included, when the object is not a member. A member that cannot be filled
// is still taken off this list; only its inverse is skipped.
void CDAccess::removeMember(NSManagedObject& object, int slot, NSManagedObject& member, bool notify, bool maintain) {
    fire(object);
    loadToMany(object, slot);
    const CDSlot& s = object.layout_->slots[static_cast<std::size_t>(slot)];
    const auto& memberID = member.objectID_;
    if (!static_cast<const CDToManyValue&>(*current(object, slot)).contains(memberID)) return;
    announce(object, s.name, notify, [&] {
        auto& value = currentValues(object)[static_cast<std::size_t>(slot)];
        if (value.use_count() > 1) value = static_cast<const CDToManyValue&>(*value).clone();
        static_cast<CDToManyValue&>(*value).remove(memberID);
        markChanged(object);
    });
    refreshProxies(object, slot);
    if (!maintain || s.inverse < 0 || !tryFire(member)) return;
    const CDSlot& inverse = s.destination->slots[static_cast<std::size_t>(s.inverse)];
    if (inverse.isToMany()) {
        removeMember(member, s.inverse, object, notify, false);
    } else if (sameID(current(member, s.inverse), object.objectID_)) {
        setToOne(member, s.inverse, nullptr, notify, false);
    }
}

// Reaches the wanted list through single removals and additions, so each one maintains its inverse
// and sends its own notification.
void CDAccess::setMembers(NSManagedObject& object, int slot, const std::vector<std::shared_ptr<NSManagedObject>>& list,
                          bool notify, bool maintain) {
    fire(object);
    loadToMany(object, slot);
    auto context = object.context_.lock();
    CDIDSet wanted;
    for (const auto& member : list) wanted.insert(member->objectID_);
    // A copy, because removeMember changes or replaces the list being walked.
    const auto old = static_cast<const CDToManyValue&>(*current(object, slot)).members();
    for (const auto& id : old) {
        if (wanted.count(id) || !context) continue;
        removeMember(object, slot, *objectFor(*context, id), notify, maintain);
    }
    const bool ordered = object.layout_->slots[static_cast<std::size_t>(slot)].ordered;
    std::size_t position = 0;
    CDIDSet added;
    for (const auto& member : list) {
        if (!added.insert(member->objectID_).second) continue;
        // When an ordered A, B, C is set to C, A, B is already gone, C moves from 1 to 0, and A is
        // then found at 1. position counts distinct members only, so a repeated entry leaves no
        // gap.
        addMember(object, slot, *member, ordered ? position : kAppend, notify, maintain);
        ++position;
    }
}

void CDAccess::setInserted(NSManagedObject& object, const std::shared_ptr<NSManagedObjectContext>& context) {
    object.inserted_ = true;
    object.deleted_ = false;
    CDContextState& state = *context->state_;
    auto self = strong(object);
    state.inserted.add(self);
    state.pendingInserted.add(self);
    // awoken_ outlasts a second insertion, so awakeFromInsert runs once for the object, and only
    // when it is already in the context's lists.
    if (!object.awoken_) {
        object.awoken_ = true;
        object.awakeFromInsert();
    }
}

void CDAccess::attach(NSManagedObject& object, const std::shared_ptr<NSManagedObjectContext>& context,
                      const std::shared_ptr<NSManagedObjectID>& id) {
    object.context_ = context;
    object.objectID_ = id;
}

void CDAccess::detach(NSManagedObject& object, bool rowGone) {
    object.context_.reset();
    object.inserted_ = object.updated_ = object.deleted_ = false;
    if (rowGone) object.inaccessible_ = true;
    object.proxies_.clear();
}

void CDAccess::commitSaved(NSManagedObject& object, std::vector<id> row, int64_t version) {
    object.committed_ = std::move(row);
    object.values_.clear();
    object.version_ = version;
    object.hasRow_ = true;
    object.fault_ = false;
    object.inserted_ = object.updated_ = false;
}

void CDAccess::commitCurrent(NSManagedObject& object, int64_t version) {
    // Without local changes the committed row is already right; moving the empty values_ over it
    // would lose it.
    if (!object.values_.empty()) object.committed_ = std::move(object.values_);
    object.values_.clear();
    object.version_ = version;
    object.hasRow_ = true;
    object.fault_ = false;
    object.inserted_ = object.updated_ = false;
}

void CDAccess::turnIntoFault(NSManagedObject& object) {
    const std::size_t count = object.layout_->slots.size();
    // Sized, not emptied, because current indexes committed_ directly whenever values_ is empty.
    object.committed_.assign(count, nullptr);
    object.values_.clear();
    object.version_ = 0;
    object.hasRow_ = false;
    object.fault_ = true;
    object.updated_ = false;
    object.didTurnIntoFault();
}

// Rebases local changes onto a newer row: the row becomes the committed state and local changes
// stay on top. The returned keys are those whose visible value may differ, so a locally changed
// attribute or to-one is not among them.
std::vector<std::string> CDAccess::mergeRow(NSManagedObject& object, CDRow&& row) {
    std::vector<std::string> changedKeys;
    const CDEntityLayout& layout = *object.layout_;
    const bool hadChanges = !object.values_.empty();
    std::vector<id> next = std::move(row.values);
    std::vector<id> values;
    if (hadChanges) values = next;
    for (const auto& slot : layout.slots) {
        const auto index = static_cast<std::size_t>(slot.index);
        const id before = current(object, slot.index);
        const bool local = slotChanged(object, slot.index);
        if (slot.isToMany()) {
            // Members are read again when next needed; local changes are applied to the new list.
            if (!local) {
                if (hadChanges) values[index] = nullptr;
                // A list that was not loaded has no members a reader could hold on to, so its key
                // is not reported.
                if (before) changedKeys.push_back(slot.name);
                continue;
            }
            auto context = object.context_.lock();
            auto stored = std::make_shared<CDToManyValue>();
            if (context) stored = std::make_shared<CDToManyValue>(readMembers(*context, object, slot.index));
            const CDToManyValue empty;
            const auto& oldCommitted =
                object.committed_[index] ? static_cast<const CDToManyValue&>(*object.committed_[index]) : empty;
            const auto& mine = static_cast<const CDToManyValue&>(*object.values_[index]);
            // Replays the local removals and additions on the stored list. With A, B committed, A,
            // C local and A, B, D stored, B is removed and C appended, giving A, D, C. Stored
            // order is kept, with local additions at the end.
            auto merged = stored->clone();
            for (const auto& id : oldCommitted.members())
                if (!mine.contains(id)) merged->remove(id);
            for (std::size_t i = 0; i < mine.members().size(); ++i)
                if (!oldCommitted.contains(mine.members()[i])) merged->insert(mine.members()[i], kAppend);
            next[index] = stored;
            values[index] = merged;
            changedKeys.push_back(slot.name);
            continue;
        }
        if (local) {
            // The local value wins, while next keeps the stored one so that slotChanged can still
            // compare the two.
            values[index] = object.values_[index];
        } else if (!isEqualObjects(before, next[index])) {
            changedKeys.push_back(slot.name);
        }
    }
    object.committed_ = std::move(next);
    object.values_ = std::move(values);
    object.version_ = row.version;
    object.hasRow_ = true;
    object.inaccessible_ = false;
    return changedKeys;
}

namespace {

// The permanent identifier of a new object that has one by now, or nil.
std::shared_ptr<NSManagedObjectID> permanentOf(const NSManagedObjectID& id) {
    if (!id.isTemporaryID()) return nullptr;
    auto object = CDAccess::temporaryObject(id);
    auto now = object ? object->objectID() : nullptr;
    return now && !now->isTemporaryID() ? now : nullptr;
}

}  // namespace

// Swaps temporary identifiers for permanent ones in to-one values and to-many lists. Null slots
// are unset or not loaded and stay so.
void CDAccess::remapIdentifiers(std::vector<id>& values, const CDEntityLayout& entity) {
    if (values.empty()) return;
    for (const auto& slot : entity.slots) {
        if (!slot.isRelationship()) continue;
        id& value = values[static_cast<std::size_t>(slot.index)];
        if (!value) continue;
        if (slot.kind == CDSlot::Kind::ToOne) {
            if (auto now = permanentOf(static_cast<const NSManagedObjectID&>(*value))) value = now;
            continue;
        }
        static_cast<CDToManyValue&>(*value).replaceEach(permanentOf);
    }
}

// Touches the working row only; without local changes it is empty and nothing happens.
void CDAccess::remapIdentifiers(NSManagedObject& object) { remapIdentifiers(object.values_, *object.layout_); }
