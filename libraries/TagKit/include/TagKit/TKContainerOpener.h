// Opens a container and hands it over once: when a load of the wanted kind has
// finished or when the time-out runs out, whichever comes first. Openers of
// one id share one load: later ones join the list of notifiers waiting for it.
//
// Locks: the shared list's lock is taken before a container's (an open under
// it takes the container's lock; a load's waiter is called after the
// container's lock is left); the opener's own lock is a leaf. Notifiers are
// called outside every lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSCondition.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "TagKit/TKLoadCallback.h"

class TKContainer;
class TKManager;

class TKContainerOpenerNotifier {
public:
    virtual ~TKContainerOpenerNotifier() = default;
    virtual void containerAvailable(const std::shared_ptr<TKContainer>& container) = 0;
};

class TKContainerFuture {
public:
    virtual ~TKContainerFuture() = default;
    // The container, running the calling thread's run loop until it is known.
    virtual std::shared_ptr<TKContainer> get() = 0;
    virtual bool isDone() const = 0;
};

class TKContainerFutureImpl : public NSObject, public TKContainerFuture {
public:
    std::shared_ptr<TKContainer> get() override;
    bool isDone() const override;
    std::shared_ptr<TKContainer> container() const;
    void setContainer(const std::shared_ptr<TKContainer>& container);
    std::string className() const override { return "TKContainerFutureImpl"; }

private:
    // Guards container_; signalled when it is set.
    const std::shared_ptr<NSCondition> condition_ = std::make_shared<NSCondition>();
    std::shared_ptr<TKContainer> container_;
};

class TKFutureNotifier : public NSObject, public TKContainerOpenerNotifier {
public:
    explicit TKFutureNotifier(std::shared_ptr<TKContainerFutureImpl> future) : future_(std::move(future)) {}
    void containerAvailable(const std::shared_ptr<TKContainer>& container) override;
    const std::shared_ptr<TKContainerFutureImpl>& future() const { return future_; }
    std::string className() const override { return "TKFutureNotifier"; }

private:
    std::shared_ptr<TKContainerFutureImpl> future_;
};

class TKContainerOpener : public NSObject {
public:
    // Open types.
    static constexpr int kOpenTypePreferNonDefault = 0;
    static constexpr int kOpenTypePreferFresh = 1;
    // Seconds.
    static constexpr double kDefaultTimeout = 2.0;

    // nil (logged) without an id or a manager. Any non-zero open type waits
    // for a fresh container. Without a time-out: 2 s.
    static std::shared_ptr<TKContainerFuture> openContainerWithId(const std::shared_ptr<NSString>& containerId,
                                                                  const std::shared_ptr<TKManager>& tagManager,
                                                                  int openType, std::optional<double> timeout);
    static void openContainerWithId(const std::shared_ptr<NSString>& containerId,
                                    const std::shared_ptr<TKManager>& tagManager, int openType,
                                    std::optional<double> timeout, std::shared_ptr<TKContainerOpenerNotifier> notifier);

    // A time-out of 100 s or more logs a warning (it is still used).
    TKContainerOpener(std::shared_ptr<NSString> containerId, std::shared_ptr<TKManager> tagManager,
                      std::optional<double> timeout, std::shared_ptr<TKContainerOpenerNotifier> notifier);

    void openWithRefreshType(int openType);
    // Delivers once: the first call hands the container to every waiting notifier.
    void callNotifiers(const std::shared_ptr<TKContainer>& container);
    void handleTimer(const std::shared_ptr<NSTimer>& timer);

    const std::shared_ptr<NSString>& containerId() const { return containerId_; }
    double timeout() const { return timeout_; }
    std::shared_ptr<TKContainer> container() const;
    bool haveNotified() const;

    // The ids with notifiers still waiting (empty whenever nothing is opening).
    static std::vector<std::string> waitingContainerIds();

    std::string className() const override { return "TKContainerOpener"; }

private:
    const std::shared_ptr<NSString> containerId_;
    const std::shared_ptr<TKManager> tagManager_;
    const double timeout_;
    // The opener's lock, a leaf.
    mutable std::mutex lock_;
    std::shared_ptr<TKContainerOpenerNotifier> notifier_;
    std::shared_ptr<TKContainer> container_;
    bool haveNotified_ = false;
};

// The waiters an opener gives the container's load: they deliver when a load
// of the wanted kind has ended. They hold the opener weakly (the opener's
// timer keeps it until it has fired, and by then it has delivered).
class TKWaitForNonDefaultRefresh : public NSObject, public TKContainerCallback {
public:
    explicit TKWaitForNonDefaultRefresh(const std::shared_ptr<TKContainerOpener>& opener) : opener_(opener) {}
    void containerRefreshBegin(const std::shared_ptr<TKContainer>&, int) override {}
    // Any success delivers.
    void containerRefreshSuccess(const std::shared_ptr<TKContainer>& container, int refreshType) override;
    // Only a network failure delivers (the disk's failure leads to the network).
    void containerRefreshFailure(const std::shared_ptr<TKContainer>& container, int failure, int refreshType) override;
    std::string className() const override { return "TKWaitForNonDefaultRefresh"; }

private:
    std::weak_ptr<TKContainerOpener> opener_;
};

class TKWaitForFresh : public NSObject, public TKContainerCallback {
public:
    TKWaitForFresh(const std::shared_ptr<TKContainerOpener>& opener, double oldestTimeToBeFresh)
        : opener_(opener), oldestTimeToBeFresh_(oldestTimeToBeFresh) {}
    void containerRefreshBegin(const std::shared_ptr<TKContainer>&, int) override {}
    // A network success delivers; a saved copy only when it is fresh.
    void containerRefreshSuccess(const std::shared_ptr<TKContainer>& container, int refreshType) override;
    void containerRefreshFailure(const std::shared_ptr<TKContainer>& container, int failure, int refreshType) override;
    // Milliseconds since 1970: a container refreshed after this is fresh.
    double oldestTimeToBeFresh() const { return oldestTimeToBeFresh_; }
    bool isFresh(const std::shared_ptr<TKContainer>& container) const;
    std::string className() const override { return "TKWaitForFresh"; }

private:
    std::weak_ptr<TKContainerOpener> opener_;
    const double oldestTimeToBeFresh_;
};
