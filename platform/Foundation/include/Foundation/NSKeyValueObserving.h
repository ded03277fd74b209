// Key-value observing: observers registered per key or key path of an object,
// told of every change the object announces with willChangeValueForKey /
// didChangeValueForKey (or setAndNotify in its setters). The registration
// entry points are members of NSObject; this header holds the vocabulary.
//
// - Observers are not retained: a destroyed observer is never called.
// - Notices run synchronously on the thread that announced the change.
// - A key depends on other keys and key paths through
//   keyPathsForValuesAffectingValueForKey; observers of the dependent key are
//   told whenever one of them changes. A dotted key path follows the objects
//   along it and re-attaches when an intermediate object is replaced.
// - Old and new values are read with valueForKey (nil becomes NSNull).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSDictionary;

// Observing options, combined with |.
using NSKeyValueObservingOptions = unsigned;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionNew = 0x01;
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionOld = 0x02;
// A notice at registration time, with the new value when New is asked for.
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionInitial = 0x04;
// A notice before each change as well as after it.
inline constexpr NSKeyValueObservingOptions NSKeyValueObservingOptionPrior = 0x08;

// The kind of change reported under NSKeyValueChangeKindKey.
enum NSKeyValueChange : long { NSKeyValueChangeSetting = 1 };

// Keys of the change dictionary.
inline constexpr NSStringConstant NSKeyValueChangeKindKey{"kind"};
inline constexpr NSStringConstant NSKeyValueChangeNewKey{"new"};
inline constexpr NSStringConstant NSKeyValueChangeOldKey{"old"};
inline constexpr NSStringConstant NSKeyValueChangeNotificationIsPriorKey{"notificationIsPrior"};

// What an observer implements. The object is nil when the observed object is
// not owned by a shared_ptr.
class NSKeyValueObserver {
public:
    virtual ~NSKeyValueObserver() = default;
    virtual void observeValueForKeyPath(const std::string& keyPath, const id& object,
                                        const std::shared_ptr<NSDictionary>& change, void* context) = 0;
};

// A block observer. The observation lasts until invalidate() or until the
// last reference to it goes away; keep it while you want the notices.
class NSKeyValueObservation : public NSObject, public NSKeyValueObserver {
public:
    using Handler = std::function<void(const id& object, const std::shared_ptr<NSDictionary>& change)>;

    // Observes keyPath of object; raises NSInvalidArgumentException for a nil
    // object, an empty key path or an empty handler.
    static std::shared_ptr<NSKeyValueObservation> observe(const id& object, const std::string& keyPath,
                                                          NSKeyValueObservingOptions options, Handler handler);
    NSKeyValueObservation(const id& object, std::string keyPath, Handler handler);
    ~NSKeyValueObservation() override;

    void invalidate();

    std::string className() const override { return "NSKeyValueObservation"; }
    void observeValueForKeyPath(const std::string& keyPath, const id& object,
                                const std::shared_ptr<NSDictionary>& change, void* context) override;

private:
    std::weak_ptr<NSObject> object_;
    std::string keyPath_;
    Handler handler_;
    std::atomic<bool> registered_{false};
};
