// An observer that records the key-value notices it is given, from any thread,
// each as the notice itself and as a line of text.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSObject.h"

class KeyValueRecorder : public NSObject, public NSKeyValueObserver {
public:
    struct Notice {
        std::string keyPath;
        id object;
        std::string name;  // the object's name given to observe(), else empty
        std::shared_ptr<NSDictionary> change;
        void* context = nullptr;
        std::thread::id thread;
    };
    // Makes a notice's line.
    using Format = std::function<std::string(const Notice&)>;

    // "prior " for a prior notice, the key path, " badkind" when the change is
    // not of the setting kind, then " old=<value>" and " new=<value>" for the
    // values the change holds (a value's description; NSNull as "null").
    static std::string standardLine(const Notice& notice);

    explicit KeyValueRecorder(Format format = standardLine) : format_(std::move(format)) {}

    // Registers this recorder for each key of object; its notices carry name.
    void observe(const std::shared_ptr<NSObject>& object, std::initializer_list<const char*> keys, unsigned options,
                 const std::string& name = "");
    // Adds a line of the test's own, in order with the notices' lines.
    void add(std::string line);

    std::vector<std::string> lines() const;
    std::vector<Notice> notices() const;
    std::size_t count() const;
    void clear();
    // Waits until at least count lines are recorded (under a test's watchdog: without a time limit).
    void waitForLines(std::size_t count) const;

    // Called after each notice is recorded, on the thread that made the change.
    std::function<void(const Notice&)> onNotice;

    std::string className() const override { return "KeyValueRecorder"; }
    void observeValueForKeyPath(const std::string& keyPath, const id& object,
                                const std::shared_ptr<NSDictionary>& change, void* context) override;

private:
    const Format format_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<const NSObject*, std::string> names_;
    std::vector<Notice> notices_;
    std::vector<std::string> lines_;
};
