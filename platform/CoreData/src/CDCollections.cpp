/*
 * Implements the ordered identifier list behind to-many values and the object list a context uses
 * for its bookkeeping. The identifier list searches linearly while short and through a map from
 * identifier to position once long, so whatever moves members must bring that map up to date. The
 * object list keeps no table: each object stores its own place for that list, and removal leaves a
 * hole so that the other places stay valid.
 */
#include <algorithm>

#include "CDAccess.h"

namespace {

// Lists longer than this keep an index.
constexpr std::size_t kIndexedLength = 16;

}  // namespace

// Takes the members as given, without dropping duplicates; only insert refuses an identifier that
// is already present.
CDToManyValue::CDToManyValue(std::vector<std::shared_ptr<NSManagedObjectID>> members) : members_(std::move(members)) {
    reindex();
}

const std::shared_ptr<CDToManyValue>& CDToManyValue::emptyList() {
    // Never destroyed: worker threads may still use it while the process runs its exit handlers.
    static const auto& empty = *new std::shared_ptr<CDToManyValue>(std::make_shared<CDToManyValue>());
    return empty;
}

// Rebuilds the positions from scratch, or drops the index at 16 members or fewer. With 17 members
// it maps the identifiers to positions 0 to 16.
void CDToManyValue::reindex() {
    if (members_.size() <= kIndexedLength) {
        index_.reset();
        return;
    }
    if (!index_) index_ = std::make_unique<Index>();
    index_->clear();
    index_->reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) index_->emplace(members_[i], i);
}

std::size_t CDToManyValue::indexOf(const std::shared_ptr<NSManagedObjectID>& id) const {
    if (index_) {
        auto found = index_->find(id);
        return found == index_->end() ? npos : found->second;
    }
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == id || members_[i]->isEqual(id)) return i;
    return npos;
}

// Any index at or past the end, npos included, appends. Appending moves no other member, so an
// existing index needs just one new entry; an insertion further forward shifts later positions and
// forces a rebuild.
void CDToManyValue::insert(const std::shared_ptr<NSManagedObjectID>& id, std::size_t index) {
    if (contains(id)) return;
    if (index >= members_.size()) {
        members_.push_back(id);
        if (index_) {
            index_->emplace(id, members_.size() - 1);
        } else if (members_.size() > kIndexedLength) {
            reindex();
        }
        return;
    }
    members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(index), id);
    if (index_ || members_.size() > kIndexedLength) reindex();
}

void CDToManyValue::remove(const std::shared_ptr<NSManagedObjectID>& id) {
    const std::size_t index = indexOf(id);
    if (index == npos) return;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(index));
    if (index_) {
        // After the erase, equality means the last member went and no position shifted.
        if (index == members_.size()) {
            index_->erase(id);
        } else {
            reindex();
        }
    }
}

bool CDToManyValue::sameAs(const CDToManyValue& other, bool ordered) const {
    if (&other == this) return true;
    if (other.members_.size() != members_.size()) return false;
    if (ordered) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (!members_[i]->isEqual(other.members_[i])) return false;
        return true;
    }
    // With equal sizes, checking one direction is enough as long as neither list holds duplicates.
    for (const auto& id : members_)
        if (!other.contains(id)) return false;
    return true;
}

bool CDObjectList::add(const std::shared_ptr<NSManagedObject>& object) {
    if (!object) return false;
    uint32_t& place = CDAccess::listPlace(*object, which_);
    if (place) return false;
    items_.push_back(object);
    // Places count from 1, because 0 means the object is not in this list.
    place = static_cast<uint32_t>(items_.size());
    return true;
}

bool CDObjectList::contains(const NSManagedObject* object) const {
    return object && CDAccess::listPlace(const_cast<NSManagedObject&>(*object), which_) != 0;
}

bool CDObjectList::remove(const NSManagedObject* object) {
    if (!object) return false;
    uint32_t& place = CDAccess::listPlace(const_cast<NSManagedObject&>(*object), which_);
    if (!place) return false;
    items_[place - 1].reset();
    place = 0;
    if (++holes_ == items_.size()) {
        items_.clear();
        holes_ = 0;
    } else if (holes_ > 32 && holes_ > items_.size() / 2) {
        // Close the holes, keeping the order.
        std::vector<std::shared_ptr<NSManagedObject>> kept;
        // With 70 slots, the 36th removal gets here (36 is over 32 and over 35) and 34 objects are
        // kept.
        kept.reserve(items_.size() - holes_);
        for (auto& item : items_) {
            if (!item) continue;
            kept.push_back(std::move(item));
            // The stored place must follow the move, or a later remove would empty another
            // object's slot.
            CDAccess::listPlace(*kept.back(), which_) = static_cast<uint32_t>(kept.size());
        }
        items_ = std::move(kept);
        holes_ = 0;
    }
    return true;
}

std::vector<std::shared_ptr<NSManagedObject>> CDObjectList::objects() const {
    std::vector<std::shared_ptr<NSManagedObject>> result;
    result.reserve(size());
    for (const auto& item : items_)
        if (item) result.push_back(item);
    return result;
}

// Zeroes the places before letting go, since an object that outlives the list would otherwise
// still count as a member.
void CDObjectList::clear() {
    for (const auto& item : items_)
        if (item) CDAccess::listPlace(*item, which_) = 0;
    items_.clear();
    holes_ = 0;
}
