// The feedback component: one conversation (the thread) between the app's user
// and the developers on the distribution service. It keeps the thread's
// messages, sends the user's new messages one per request, fetches the
// developers' answers, merges them into the local list, remembers who the user
// is, and announces new answers with an alert and a delegate call.
//
// Created by the kit manager with the kit delegate as its delegate and started
// 1.0 s after the kit unless feedback is disabled. Its init loads nothing (the
// identifier is kept only after it): the thread file is read once, at the first
// need of the process (the activation work, a submit, a delete), before the
// list changes, so that a save can never overwrite a thread it did not read.
//
// The thread file "DKFeedbackManager.plist" in the kit's settings folder is a
// keyed archive ("KitFeedbackUserDataAsked", "KitFeedbackAppID",
// "KitFeedbackDateOfLastCheck", "KitFeedbackLastMessageID",
// "KitFeedbackMessages"); the thread token and the user's identity live in the
// keychain ("KitFeedbackToken", "KitFeedbackuserID", "KitFeedbackName",
// "KitFeedbackEmail"). Requests go to "api/2/apps/<id>/feedback[/<token>]".
//
// Main thread only: the observers run on the main queue, the requests complete
// on the main queue, and every delay is a delayed perform on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DistKit/DKFeedbackComposeViewControllerDelegate.h"
#include "DistKit/DKFeedbackManagerDelegate.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitActivationObservers.h"
#include "DistKit/DKKitBaseManager.h"
#include "Foundation/NSStringConstant.h"
#include "UIKit/UIAlertViewDelegate.h"

class DKFeedbackComposeViewController;
class DKFeedbackManager;
class NSData;
class NSDictionary;
class NSError;
class NSFileManager;
class NSURLResponse;

// Posted (object nil) when a feedback request is sent, and when a fetch or send ended, a thread
// was loaded from the file, or a fetch was skipped for want of a thread.
inline constexpr NSStringConstant DKKitFeedbackMessagesLoadingStarted{"DKKitFeedbackMessagesLoadingStarted"};
inline constexpr NSStringConstant DKKitFeedbackMessagesLoadingFinished{"DKKitFeedbackMessagesLoadingFinished"};
// The error domain of the service's answers: code 1 invalid status, code 3 empty answer.
inline constexpr char DKFeedbackErrorDomain[] = "DKFeedbackErrorDomain";

// How the user-data screen treats the name and the e-mail.
enum DKFeedbackUserDataElement : int64_t {
    DKFeedbackUserDataElementDontShow = 0,
    DKFeedbackUserDataElementOptional = 1,
    DKFeedbackUserDataElementRequired = 2,
};

class DKFeedbackManager : public DKKitBaseManager, public UIAlertViewDelegate {
public:
    DKFeedbackManager();
    // Removes the three observers.
    ~DKFeedbackManager() override;

    std::string className() const override { return "DKFeedbackManager"; }

    // Defaults, an empty list and the thread file's path; loads nothing.
    void init() override;
    // Nothing when disabled. Registers the observers (once); in an active application runs the
    // activation work at once.
    void startManager() override;

    // MARK: The thread
    // Appends a pending user message with a new token and submits.
    void submitMessageWithText(const std::optional<std::string>& text);
    // Nothing while a request is under way; else submits a pending message, or fetches.
    void updateMessagesList();
    // updateMessagesList when more than 30 s passed since lastCheck (nil counts as the epoch).
    void updateMessagesListIfRequired();
    std::size_t numberOfMessages();
    // nil when out of range.
    std::shared_ptr<DKFeedbackMessage> messageAtIndex(std::size_t index);
    // The first message with the id.
    std::shared_ptr<DKFeedbackMessage> messageWithID(int64_t identifier);
    std::vector<std::shared_ptr<DKFeedbackMessage>> messagesWithStatus(int64_t status);
    // The first message in list order whose id is not 0.
    std::shared_ptr<DKFeedbackMessage> lastMessageHavingID();
    // Removes and saves; false when the index is out of range.
    bool deleteMessageAtIndex(std::size_t index);
    void deleteAllMessages();

    // MARK: The screens (see DistKit/DKFeedbackListScreen.h and DKFeedbackComposeScreen.h)
    // Presents a modal list screen through showView; nothing while one is current or in a program
    // without the kit's screens.
    void showFeedbackListView();
    // A new list screen, grouped from the version 7 look on, plain before; nil without the screens.
    std::shared_ptr<UIViewController> feedbackListViewController(bool modal);
    // Presents a compose screen through showView; nothing while one is current or without the
    // screens.
    void showFeedbackComposeView();
    // A new compose screen whose delegate is this manager's delegate; nil without the screens.
    std::shared_ptr<UIViewController> feedbackComposeViewController();

    // MARK: The user's data
    // Each refreshes the app-defined data first.
    bool askManualUserDataAvailable();
    bool requireManualUserDataMissing();
    bool isManualUserDataAvailable();
    // Sets didAskUserData and saves, once.
    void updateDidAskUserData();

    // MARK: The file
    void saveMessages();
    void loadMessages();

    // MARK: Requests and answers (the steps of a send or fetch; public for the screens and tests)
    void submitPendingMessages();
    void fetchMessageUpdates();
    // Merges the service's answer (a decoded JSON object) into the thread.
    void updateMessageListFromResponse(const std::shared_ptr<NSDictionary>& response);
    // The stable order of the thread: unsent first, archived last, otherwise newest first (a
    // message without a date after the dated ones of its group).
    static void sortFeedbackList(std::vector<std::shared_ptr<DKFeedbackMessage>>& list);
    // The multipart body of a message's request (boundary "----FOO").
    std::shared_ptr<NSData> postBodyForMessage(const DKFeedbackMessage& message) const;
    // The request's address: server URL, path with the token, and the query.
    std::string requestURLString();

    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) override;

    // MARK: Properties
    std::shared_ptr<DKFeedbackManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DKFeedbackManagerDelegate>& delegate) { delegate_ = delegate; }
    bool isFeedbackManagerDisabled() const { return disableFeedbackManager_; }
    void setDisableFeedbackManager(bool disable) { disableFeedbackManager_ = disable; }
    bool showAlertOnIncomingMessages() const { return showAlertOnIncomingMessages_; }
    void setShowAlertOnIncomingMessages(bool show) { showAlertOnIncomingMessages_ = show; }
    bool showFirstRequiredPresentationModal() const { return showFirstRequiredPresentationModal_; }
    void setShowFirstRequiredPresentationModal(bool show) { showFirstRequiredPresentationModal_ = show; }
    bool didAskUserData() const { return didAskUserData_; }
    void setDidAskUserData(bool asked) { didAskUserData_ = asked; }
    int64_t requireUserName() const { return requireUserName_; }
    void setRequireUserName(int64_t mode) { requireUserName_ = mode; }
    int64_t requireUserEmail() const { return requireUserEmail_; }
    void setRequireUserEmail(int64_t mode) { requireUserEmail_ = mode; }
    const std::vector<std::shared_ptr<DKFeedbackMessage>>& feedbackList() const { return feedbackList_; }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(const std::optional<std::string>& token) { token_ = token; }
    const std::shared_ptr<NSDate>& lastCheck() const { return lastCheck_; }
    void setLastCheck(const std::shared_ptr<NSDate>& lastCheck) { lastCheck_ = lastCheck; }
    const std::optional<int64_t>& lastMessageID() const { return lastMessageID_; }
    void setLastMessageID(const std::optional<int64_t>& lastMessageID) { lastMessageID_ = lastMessageID; }
    const std::optional<std::string>& userID() const { return userID_; }
    void setUserID(const std::optional<std::string>& userID) { userID_ = userID; }
    const std::optional<std::string>& userName() const { return userName_; }
    void setUserName(const std::optional<std::string>& userName) { userName_ = userName; }
    const std::optional<std::string>& userEmail() const { return userEmail_; }
    void setUserEmail(const std::optional<std::string>& userEmail) { userEmail_ = userEmail; }
    // The list and the compose screen while they are on screen; set and cleared by those screens.
    // While either is set no new-message alert is raised.
    std::shared_ptr<UIViewController> currentFeedbackListViewController() const {
        return currentFeedbackListViewController_;
    }
    void setCurrentFeedbackListViewController(const std::shared_ptr<UIViewController>& controller) {
        currentFeedbackListViewController_ = controller;
    }
    std::shared_ptr<UIViewController> currentFeedbackComposeViewController() const {
        return currentFeedbackComposeViewController_;
    }
    void setCurrentFeedbackComposeViewController(const std::shared_ptr<UIViewController>& controller) {
        currentFeedbackComposeViewController_ = controller;
    }
    bool networkRequestInProgress() const { return networkRequestInProgress_; }
    bool incomingMessagesAlertShowing() const { return incomingMessagesAlertShowing_; }
    const std::string& settingsFile() const { return settingsFile_; }

private:
    std::shared_ptr<DKFeedbackManager> strongSelf();
    void registerObservers();
    void unregisterObservers();
    void didEnterBackgroundActions();
    void didBecomeActiveActions();
    // The file is read once per process, before the first change of the list.
    void loadMessagesOnce();
    // Refreshes the app-defined id, name and e-mail; which of them were found.
    struct AppDefined {
        bool userID = false, userName = false, userEmail = false;
    };
    AppDefined updateAppDefinedUserData();
    void markSendInProgressAsPending();
    void updateLastMessageID();
    void postLoadingFinished();
    void sendNetworkRequest(const std::string& method, const std::shared_ptr<DKFeedbackMessage>& message,
                            std::function<void(const std::shared_ptr<NSError>&)> completion);
    void handleAnswer(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                      const std::shared_ptr<NSError>& error,
                      const std::function<void(const std::shared_ptr<NSError>&)>& completion);
    void threadGone();
    void showNewMessageAlert();
    // A delayed perform of the action on the main run loop, cancellable by the selector's name.
    void performAfterDelayNamed(const char* selector, void (DKFeedbackManager::*action)(), double delay);

    std::weak_ptr<DKFeedbackManagerDelegate> delegate_;
    std::shared_ptr<NSFileManager> fileManager_;
    std::string settingsFile_;
    DKKitActivationObservers observers_;
    bool incomingMessagesAlertShowing_ = false;
    bool didEnterBackgroundState_ = false;
    bool networkRequestInProgress_ = false;
    bool loadedOnce_ = false;
    bool showAlertOnIncomingMessages_ = true;
    bool showFirstRequiredPresentationModal_ = true;
    bool disableFeedbackManager_ = false;
    bool didAskUserData_ = false;
    int64_t requireUserName_ = DKFeedbackUserDataElementOptional;
    int64_t requireUserEmail_ = DKFeedbackUserDataElementOptional;
    std::vector<std::shared_ptr<DKFeedbackMessage>> feedbackList_;
    std::optional<std::string> token_;
    std::shared_ptr<UIViewController> currentFeedbackListViewController_;
    std::shared_ptr<UIViewController> currentFeedbackComposeViewController_;
    std::shared_ptr<NSDate> lastCheck_;
    std::optional<int64_t> lastMessageID_;
    std::optional<std::string> userID_;
    std::optional<std::string> userName_;
    std::optional<std::string> userEmail_;
};
