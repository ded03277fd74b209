/*
 * Records key-value notifications both as notices and as formatted lines that tests can compare.
 * observe() stores a name for the object and registers the recorder; each callback then looks up
 * the name, formats a line, stores notice and line together and wakes waitForLines(). One mutex
 * guards names, notices and lines, and it is released while the formatter and the onNotice hook
 * run.
 */
#include "TestSupport/KeyValueRecorder.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

std::string describeValue(const id& value) {
    if (isKind<NSNull>(value)) return "null";
    return value->descriptionText();
}

}  // namespace

// A prior notice for "name" whose old value is NSNull gives "prior name old=null". A kind that is
// absent or not a plain setting puts " badkind" after the key path.
std::string KeyValueRecorder::standardLine(const Notice& notice) {
    std::string line;
    const auto& change = notice.change;
    auto prior = as<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
    if (prior && prior->boolValue()) line += "prior ";
    line += notice.keyPath;
    auto kind = as<NSNumber>(change->objectForKey(NSKeyValueChangeKindKey));
    if (!kind || kind->longValue() != NSKeyValueChangeSetting) line += " badkind";
    if (auto old = change->objectForKey(NSKeyValueChangeOldKey)) line += " old=" + describeValue(old);
    if (auto now = change->objectForKey(NSKeyValueChangeNewKey)) line += " new=" + describeValue(now);
    return line;
}

void KeyValueRecorder::observe(const std::shared_ptr<NSObject>& object, std::initializer_list<const char*> keys,
                               unsigned options, const std::string& name) {
    {
        // The name is stored and the lock released before addObserver, because an option asking
        // for the initial value calls back at once on this thread, and the callback takes the same
        // mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        // The key is the object's address, so observing the same object again replaces its name
        // for all its keys.
        names_[object.get()] = name;
    }
    auto me = std::static_pointer_cast<KeyValueRecorder>(self());
    for (const char* key : keys) object->addObserver(me, key, options, nullptr);
}

void KeyValueRecorder::add(std::string line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
}

void KeyValueRecorder::observeValueForKeyPath(const std::string& keyPath, const id& object,
                                              const std::shared_ptr<NSDictionary>& change, void* context) {
    Notice notice{keyPath, object, {}, change, context, std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto named = names_.find(object.get());
        if (named != names_.end()) notice.name = named->second;
    }
    std::string line = format_(notice);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(notice);
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
    // By now the notice is stored and the mutex is free, so the hook may itself call lines(),
    // count() or clear().
    if (onNotice) onNotice(notice);
}

std::vector<std::string> KeyValueRecorder::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<KeyValueRecorder::Notice> KeyValueRecorder::notices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

std::size_t KeyValueRecorder::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_.size();
}

void KeyValueRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.clear();
    lines_.clear();
}

// Counts lines, including those from add(), not notices. There is no time limit here, so a line
// that never comes blocks the caller until something else ends the wait.
void KeyValueRecorder::waitForLines(std::size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() >= count; });
}
