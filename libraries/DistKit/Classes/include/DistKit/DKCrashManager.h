// The kit's crash-reporting manager. At start it configures and enables the
// in-process crash reporter; a report the reporter kept from the previous run
// becomes a pending crash file N (the creation time, seconds since 2001) in the
// kit's settings folder, with N.meta (the application log), N.data (an optional
// attachment) and three keychain entries "N.DKCrashMetaUserName", ".UserEmail" and
// ".UserID". Whenever the application becomes active (or the kit says the network
// is back) it scans the folder 0.5 s later and, with the user's consent or at once,
// sends every pending report in one multipart request (DKCrashManagerUpload.cpp).
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CrashReporter/CRKReporter.h"
#include "DistKit/DKCrashManagerDelegate.h"
#include "DistKit/DKKitActivationObservers.h"
#include "DistKit/DKKitBaseManager.h"
#include "Foundation/NSException.h"
#include "Foundation/NSStringConstant.h"
#include "UIKit/UIAlertViewDelegate.h"

class CRKReport;
class DKCrashAttachment;
class DKCrashManager;
class NSData;
class NSError;
class NSFileManager;
class NSMutableData;
class NSURLConnectionCollector;

// The kit's "network is reachable again" notification. The crash manager observes it; nothing in the
// kit posts it.
inline constexpr NSStringConstant DKKitNetworkDidBecomeReachable{"DKKitNetworkDidBecomeReachable"};

// The status the manager keeps in the user default "DKCrashManagerStatus".
enum DKCrashManagerStatus : unsigned long {
    DKCrashManagerStatusDisabled = 0,
    DKCrashManagerStatusAlwaysAsk = 1,
    DKCrashManagerStatusAutoSend = 2,
};

// The codes of DKCrashReporterErrorDomain.
inline constexpr char DKCrashReporterErrorDomain[] = "DKCrashReporterErrorDomain";
enum DKCrashReporterError : long {
    DKCrashAPIAppVersionRejected = 1,
    DKCrashAPIReceivedEmptyResponse = 2,
    DKCrashAPIErrorWithStatusCode = 3,
};

class DKCrashManager : public DKKitBaseManager, public UIAlertViewDelegate {
public:
    DKCrashManager();
    // Removes both observers and cancels an upload in flight.
    ~DKCrashManager() override;

    // Defaults as below; the status from "DKCrashManagerStatus" (1 on a first run, 2 when the older
    // "DKCrashAutomaticallySendReports" was on, which is then removed), written back at once.
    void init() override;

    std::shared_ptr<DKCrashManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKCrashManagerDelegate>& delegate) { delegate_ = delegate; }

    unsigned long crashManagerStatus() const { return crashManagerStatus_; }
    // Keeps the status and writes it to the user default "DKCrashManagerStatus".
    void setCrashManagerStatus(unsigned long status);

    bool isMachExceptionHandlerEnabled() const { return enableMachExceptionHandler_; }
    void setEnableMachExceptionHandler(bool enable) { enableMachExceptionHandler_ = enable; }
    bool isOnDeviceSymbolicationEnabled() const { return enableOnDeviceSymbolication_; }
    void setEnableOnDeviceSymbolication(bool enable) { enableOnDeviceSymbolication_ = enable; }
    bool shouldShowAlwaysButton() const { return showAlwaysButton_; }
    void setShowAlwaysButton(bool show) { showAlwaysButton_ = show; }

    bool didCrashInLastSession() const { return didCrashInLastSession_; }
    // Seconds from the crashed process's start to its crash; -1 when unknown.
    double timeintervalCrashInLastSessionOccured() const { return timeintervalCrashInLastSessionOccured_; }
    // The uncaught-exception handler the crash reporter installed; null when none.
    NSUncaughtExceptionHandler exceptionHandler() const { return exceptionHandler_; }

    std::shared_ptr<CRKReporter> crashReporter() const { return crashReporter_; }
    void setCrashReporter(std::shared_ptr<CRKReporter> reporter) { crashReporter_ = std::move(reporter); }
    std::shared_ptr<NSFileManager> fileManager() const { return fileManager_; }
    void setFileManager(std::shared_ptr<NSFileManager> fileManager) { fileManager_ = std::move(fileManager); }

    // The callbacks handed to the reporter at set-up; null for none. The record must outlive the process's use.
    void setCrashCallbacks(CRKReporterCallbacks* callbacks) { crashCallBacks_ = callbacks; }

    // Status 0: nothing. Else registers the observers, sets up the reporter once per process (the
    // previous run's report converted) and triggers the delayed processing.
    void startManager() override;

    // Outside store builds stops the process with the trap instruction (SIGILL on x86-64).
    void generateTestCrash();
    // Whether the process is traced, read once per process.
    bool isDebuggerAttached();

    // The user values of a new report: never nil, later sources replace earlier ones.
    std::string userIDForCrashReport();
    std::string userNameForCrashReport();
    std::string userEmailForCrashReport();

    // Archives the attachment under "DKCrashMetaAttachment" into filename + ".data", atomically.
    void persistAttachment(const std::shared_ptr<DKCrashAttachment>& attachment, const std::string& filename);
    // The attachment kept for a crash file path, or nil.
    std::shared_ptr<DKCrashAttachment> attachmentForCrashReport(const std::string& filename);

    bool hasPendingCrashReport();
    bool hasNonApprovedCrashReports() const;
    void triggerDelayedProcessing();
    void invokeDelayedProcessing();
    void handleCrashReport();
    void cleanCrashReports();
    void loadSettings();
    void saveSettings();
    void registerObservers();
    void unregisterObservers();

    // The upload (DKCrashManagerUpload.cpp). An attachment entry is the report's position in the
    // pending list and its attachment.
    struct AttachmentEntry {
        unsigned long index;
        std::shared_ptr<DKCrashAttachment> attachment;
    };
    void sendCrashReports();
    // Takes the document over: it is released as soon as the body holds it.
    void postXML(std::string xml, const std::vector<AttachmentEntry>& attachments);
    std::string extractAppUUIDs(const CRKReport& report) const;

    // The alert's answer: 0 declines, 1 sends, 2 sends now and from now on.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;

    // What the manager keeps (read-only views for callers that inspect it).
    const std::vector<std::string>& crashFiles() const { return crashFiles_; }
    const std::map<std::string, bool>& approvedCrashReports() const { return approvedCrashReports_; }
    const std::string& crashesDir() const { return crashesDir_; }
    const std::string& settingsFile() const { return settingsFile_; }
    const std::string& analyzerInProgressFile() const { return analyzerInProgressFile_; }
    bool isSendingInProgress() const { return sendingInProgress_; }

    std::string className() const override { return "DKCrashManager"; }

private:
    void setUpReporter();
    void setUpReporterOnce();
    void showAlert();
    void removeReportFiles(const std::string& path);
    void keepUnreadableReport(const std::string& reason);
    void finishUpload();
    // The upload's end: its failure, or the server's answer (status and body).
    void uploadDidFail(const std::shared_ptr<NSError>& error);
    void uploadDidFinish(const std::shared_ptr<NSData>& body);
    void tellDidFail(const std::shared_ptr<NSError>& error);
    std::string keychainKey(const std::string& path, const char* key) const;
    std::shared_ptr<DKCrashManager> strongSelf();

    std::weak_ptr<DKCrashManagerDelegate> delegate_;
    unsigned long crashManagerStatus_ = DKCrashManagerStatusAlwaysAsk;
    bool enableMachExceptionHandler_ = false;
    bool enableOnDeviceSymbolication_ = false;
    bool showAlwaysButton_ = true;
    bool didCrashInLastSession_ = false;
    double timeintervalCrashInLastSessionOccured_ = -1.0;
    NSUncaughtExceptionHandler exceptionHandler_ = nullptr;
    std::shared_ptr<CRKReporter> crashReporter_;
    std::shared_ptr<NSFileManager> fileManager_;

    std::map<std::string, bool> approvedCrashReports_;
    std::vector<std::string> crashFiles_;
    std::string crashesDir_;
    std::string settingsFile_;
    std::string analyzerInProgressFile_;
    CRKReporterCallbacks* crashCallBacks_ = nullptr;
    bool sendingInProgress_ = false;
    bool isSetup_ = false;

    long statusCode_ = 200;
    // The upload in flight; it holds this manager until it ends, not the other way round.
    std::weak_ptr<NSURLConnectionCollector> upload_;

    DKKitActivationObservers observers_;
};
