// What the version checker asks and tells the app.
#pragma once

#include <memory>
#include <optional>

class NSError;
class NSString;

// Every operation is optional. The answering ones report "not implemented" with
// nullopt; the others answer whether they are implemented (false by default),
// so the checker can fall back to an older operation.
class VersionCheckerDelegate {
public:
    virtual ~VersionCheckerDelegate() = default;

    virtual std::optional<bool> VersionCheckerShouldCheckForNewVersion() { return std::nullopt; }
    virtual bool VersionCheckerDidNotDetectNewVersion() { return false; }
    virtual bool VersionCheckerVersionCheckDidFailWithError(const std::shared_ptr<NSError>& /*error*/) { return false; }
    virtual bool VersionCheckerDidDetectNewVersion(const std::shared_ptr<NSString>& /*version*/,
                                                   const std::shared_ptr<NSString>& /*details*/) {
        return false;
    }
    virtual std::optional<bool> VersionCheckerShouldDisplayNewVersion(const std::shared_ptr<NSString>& /*version*/,
                                                                      const std::shared_ptr<NSString>& /*details*/) {
        return std::nullopt;
    }
    virtual std::optional<bool> VersionCheckerShouldDisplayCurrentVersionDetails(
        const std::shared_ptr<NSString>& /*details*/) {
        return std::nullopt;
    }
    virtual bool VersionCheckerUserDidAttemptToDownloadUpdate(const std::shared_ptr<NSString>& /*version*/) {
        return false;
    }
    virtual bool VersionCheckerUserDidRequestReminderForUpdate(const std::shared_ptr<NSString>& /*version*/) {
        return false;
    }
    virtual bool VersionCheckerUserDidIgnoreUpdate(const std::shared_ptr<NSString>& /*version*/) { return false; }
    virtual std::optional<bool> VersionCheckerShouldOpenAppStore() { return std::nullopt; }
    virtual bool VersionCheckerDidPresentStoreKitModal() { return false; }
    virtual bool VersionCheckerDidDismissStoreKitModal() { return false; }

    // The older selectors, asked only when the current one is not implemented. The checker
    // prints a notice before calling one, so a delegate that implements one says so first.
    virtual bool respondsToVersionCheckerDetectedNewVersion() const { return false; }
    virtual void VersionCheckerDetectedNewVersion(const std::shared_ptr<NSString>& /*version*/,
                                                  const std::shared_ptr<NSString>& /*details*/) {}
    virtual bool respondsToVersionCheckerVersionCheckFailed() const { return false; }
    virtual void VersionCheckerVersionCheckFailed(const std::shared_ptr<NSError>& /*error*/) {}
};
