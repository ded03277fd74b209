// What the crash manager asks and tells the app.
#pragma once

#include <memory>
#include <optional>
#include <string>

class DKCrashAttachment;
class DKCrashManager;
class NSError;

// Every operation is optional. The answering ones report "not implemented" with
// nullopt (an answer of nil is a nullopt inside); the others do nothing by default.
class DKCrashManagerDelegate {
public:
    virtual ~DKCrashManagerDelegate() = default;

    virtual std::optional<std::optional<std::string>> applicationLogForCrashManager(DKCrashManager& /*crashManager*/) {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<DKCrashAttachment>> attachmentForCrashManager(
        DKCrashManager& /*crashManager*/) {
        return std::nullopt;
    }
    virtual std::optional<std::optional<std::string>> userNameForCrashManager(DKCrashManager& /*crashManager*/) {
        return std::nullopt;
    }
    virtual std::optional<std::optional<std::string>> userEmailForCrashManager(DKCrashManager& /*crashManager*/) {
        return std::nullopt;
    }
    virtual void crashManagerWillShowSubmitCrashReportAlert(DKCrashManager& /*crashManager*/) {}
    virtual void crashManagerWillCancelSendingCrashReport(DKCrashManager& /*crashManager*/) {}
    virtual void crashManagerWillSendCrashReportsAlways(DKCrashManager& /*crashManager*/) {}
    virtual void crashManagerWillSendCrashReport(DKCrashManager& /*crashManager*/) {}
    virtual void crashManagerDidFailWithError(DKCrashManager& /*crashManager*/,
                                              const std::shared_ptr<NSError>& /*error*/) {}
    virtual void crashManagerDidFinishSendingCrashReport(DKCrashManager& /*crashManager*/) {}
};
