#include <algorithm>

#include "CDAccess.h"

CDToManyValue::CDToManyValue(std::vector<std::shared_ptr<NSManagedObjectID>> members) : members_(std::move(members)) {
    reindex();
}

void CDToManyValue::reindex() {
    index_.clear();
    index_.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i], i);
}

std::size_t CDToManyValue::indexOf(const std::shared_ptr<NSManagedObjectID>& id) const {
    auto found = index_.find(id);
    return found == index_.end() ? static_cast<std::size_t>(-1) : found->second;
}

void CDToManyValue::insert(const std::shared_ptr<NSManagedObjectID>& id, std::size_t index) {
    if (contains(id)) return;
    if (index >= members_.size()) {
        index_.emplace(id, members_.size());
        members_.push_back(id);
        return;
    }
    members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(index), id);
    reindex();
}

void CDToManyValue::remove(const std::shared_ptr<NSManagedObjectID>& id) {
    auto found = index_.find(id);
    if (found == index_.end()) return;
    const std::size_t index = found->second;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(index));
    if (index == members_.size()) {
        index_.erase(found);
    } else {
        reindex();
    }
}

void CDToManyValue::replace(const std::shared_ptr<NSManagedObjectID>& from,
                            const std::shared_ptr<NSManagedObjectID>& to) {
    auto found = index_.find(from);
    if (found == index_.end()) return;
    const std::size_t index = found->second;
    index_.erase(found);
    members_[index] = to;
    index_.emplace(to, index);
}

bool CDToManyValue::sameAs(const CDToManyValue& other, bool ordered) const {
    if (&other == this) return true;
    if (other.members_.size() != members_.size()) return false;
    if (ordered) {
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (!members_[i]->isEqual(other.members_[i])) return false;
        return true;
    }
    for (const auto& id : members_)
        if (!other.contains(id)) return false;
    return true;
}

bool CDObjectList::add(const std::shared_ptr<NSManagedObject>& object) {
    if (!object || index_.count(object.get())) return false;
    index_.emplace(object.get(), items_.size());
    items_.push_back(object);
    return true;
}

bool CDObjectList::remove(const NSManagedObject* object) {
    auto found = index_.find(object);
    if (found == index_.end()) return false;
    items_[found->second].reset();
    index_.erase(found);
    if (index_.empty()) {
        items_.clear();
        holes_ = 0;
    } else if (++holes_ > 32 && holes_ > items_.size() / 2) {
        // Close the holes, keeping the order.
        std::vector<std::shared_ptr<NSManagedObject>> kept;
        kept.reserve(index_.size());
        for (auto& item : items_)
            if (item) kept.push_back(std::move(item));
        items_ = std::move(kept);
        for (std::size_t i = 0; i < items_.size(); ++i) index_[items_[i].get()] = i;
        holes_ = 0;
    }
    return true;
}

std::vector<std::shared_ptr<NSManagedObject>> CDObjectList::objects() const {
    std::vector<std::shared_ptr<NSManagedObject>> result;
    result.reserve(index_.size());
    for (const auto& item : items_)
        if (item) result.push_back(item);
    return result;
}

void CDObjectList::clear() {
    items_.clear();
    index_.clear();
    holes_ = 0;
}
