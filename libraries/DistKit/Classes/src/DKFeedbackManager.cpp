/*
 * Keeps a feedback thread between the user and a server. Becoming active loads the archived list
 * and calls updateMessagesList, which sends a pending message or else fetches. Both ways run
 * through sendNetworkRequest into handleAnswer, which frees the single request slot, merges or
 * reports the answer and returns unconfirmed messages to pending before the completion runs.
 * token_ names the thread: without it a message is posted as a new thread, with it the message is
 * put to the existing one. Messages live in a file, while the token and the user's identity live
 * in the keychain.
 */
#include "DistKit/DKFeedbackManager.h"

#include <algorithm>
#include <unordered_set>

#include "DKKitValues.h"
#include "DistKit/DKFeedbackComposeScreen.h"
#include "DistKit/DKFeedbackListScreen.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUUID.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"

namespace {

constexpr char kSettingsFileName[] = "DKFeedbackManager.plist";
constexpr char kKeyUserDataAsked[] = "KitFeedbackUserDataAsked";
constexpr char kKeyAppID[] = "KitFeedbackAppID";
constexpr char kKeyDateOfLastCheck[] = "KitFeedbackDateOfLastCheck";
constexpr char kKeyLastMessageID[] = "KitFeedbackLastMessageID";
constexpr char kKeyMessages[] = "KitFeedbackMessages";
// This name and the next three serve twice: as archive keys for values found in older files, and
// as the keychain keys under which those values are kept now.
constexpr char kKeyToken[] = "KitFeedbackToken";
constexpr char kKeyUserID[] = "KitFeedbackuserID";
constexpr char kKeyName[] = "KitFeedbackName";
constexpr char kKeyEmail[] = "KitFeedbackEmail";
// This name and the next two hold values that outrank the saved ones: they are read first and,
// when present, stop loadMessages from using the archived identity. This code only reads them.
constexpr char kKeyMetaUserID[] = "DKKitMetaUserID";
constexpr char kKeyMetaUserName[] = "DKKitMetaUserName";
constexpr char kKeyMetaUserEmail[] = "DKKitMetaUserEmail";
// The name identifies a delayed call, so cancelling works only with the same text that scheduled
// it.
constexpr char kSubmitSelector[] = "submitPendingMessages";
constexpr char kFetchSelector[] = "fetchMessageUpdates";

using DKKitValues::infoString;

using DKKitValues::textOf;

// A message being sent does not count as unsent here, so it is sorted by date among the delivered
// ones until its status changes.
bool isUnsent(int64_t status) {
    return status == DKFeedbackMessageStatusSendPending || status == DKFeedbackMessageStatusInConflict;
}

// Whether a goes before b.
bool sortsBefore(const DKFeedbackMessage& a, const DKFeedbackMessage& b) {
    // The order is three groups: unsent messages, then the ordinary ones, then the archived ones,
    // each with the newest first. lastMessageHavingID relies on it.
    const bool aUnsent = isUnsent(a.status()), bUnsent = isUnsent(b.status());
    if (aUnsent != bUnsent) return aUnsent;
    const bool aArchived = a.status() == DKFeedbackMessageStatusArchived;
    const bool bArchived = b.status() == DKFeedbackMessageStatusArchived;
    // If just one of the two is archived, a goes first exactly when b is the archived one.
    if (aArchived != bArchived) return bArchived;
    // The later date first; a message without a date goes after the dated ones of its group.
    if (!a.date() || !b.date()) return a.date() && !b.date();
    // Equal dates give false both ways, as the sort's strict ordering requires; the stable sort
    // then keeps their present order.
    return a.date()->compare(*b.date()) > 0;
}

}  // namespace

DKFeedbackManager::DKFeedbackManager() = default;

DKFeedbackManager::~DKFeedbackManager() { unregisterObservers(); }

std::shared_ptr<DKFeedbackManager> DKFeedbackManager::strongSelf() {
    return std::static_pointer_cast<DKFeedbackManager>(self());
}

void DKFeedbackManager::init() {
    DKKitBaseManager::init();
    // Must happen before loadMessages decodes the list, which holds objects of this class. The
    // file itself is read later, at first need.
    DKFeedbackMessage::registerForUnarchiving();
    fileManager_ = NSFileManager::defaultManager();
    settingsFile_ = dk_settingsDir() + "/" + kSettingsFileName;
    feedbackList_.clear();
}

// MARK: - Start and activation

void DKFeedbackManager::startManager() {
    if (disableFeedbackManager_) return;
    registerObservers();
    if (UIApplication::sharedApplication()->applicationState() == UIApplicationState::Active) {
        // The app is already active, so no return from the background precedes this call. Without
        // setting the flag by hand, didBecomeActiveActions would return at its first check.
        didEnterBackgroundState_ = true;
        didBecomeActiveActions();
    }
}

void DKFeedbackManager::registerObservers() {
    // The observers hold the manager weakly, so being registered does not keep it alive.
    const std::weak_ptr<DKFeedbackManager> weakSelf = strongSelf();
    observers_.add(
        [weakSelf] {
            if (const auto manager = weakSelf.lock()) manager->didBecomeActiveActions();
        },
        [weakSelf] {
            if (const auto manager = weakSelf.lock()) manager->didEnterBackgroundActions();
        });
}

void DKFeedbackManager::unregisterObservers() { observers_.remove(); }

void DKFeedbackManager::didEnterBackgroundActions() {
    // The state is asked for rather than assumed: the flag is set only if the app really reports
    // Background, so a brief loss of focus does not cause a refresh.
    didEnterBackgroundState_ = UIApplication::sharedApplication()->applicationState() == UIApplicationState::Background;
}

void DKFeedbackManager::didBecomeActiveActions() {
    if (disableFeedbackManager_ || !didEnterBackgroundState_) return;
    // Cleared at once, so one stay in the background gives one refresh, however many activation
    // calls follow.
    didEnterBackgroundState_ = false;
    // Both branches refresh the user's data, since loadMessages begins with
    // updateAppDefinedUserData itself.
    if (feedbackList_.empty()) {
        loadMessages();
    } else {
        updateAppDefinedUserData();
    }
    updateMessagesList();
}

// MARK: - The user's data

DKFeedbackManager::AppDefined DKFeedbackManager::updateAppDefinedUserData() {
    AppDefined found;
    std::optional<std::string> userID = stringValueFromKeychainForKey(kKeyMetaUserID);
    std::optional<std::string> userName = stringValueFromKeychainForKey(kKeyMetaUserName);
    std::optional<std::string> userEmail = stringValueFromKeychainForKey(kKeyMetaUserEmail);
    const auto kitManager = DKKitManager::sharedKitManager();
    if (const auto kitDelegate = kitManager->delegate()) {
        // An answer replaces the keychain value, nil included.
        const auto component = std::static_pointer_cast<DKKitBaseManager>(self());
        // Two levels of optional: an empty outer one means the delegate gave no answer and the
        // keychain value stays, while a set outer one is copied even if it holds no string.
        if (auto answer = kitDelegate->userIDForKitManager(kitManager, component)) userID = *answer;
        if (auto answer = kitDelegate->userNameForKitManager(kitManager, component)) userName = *answer;
        if (auto answer = kitDelegate->userEmailForKitManager(kitManager, component)) userEmail = *answer;
    }
    // A value that ended up empty leaves the member as it was and is not reported as found; it
    // does not erase an identity set earlier.
    if (userID) {
        userID_ = userID;
        found.userID = true;
    }
    if (userName) {
        userName_ = userName;
        // A name supplied by the app is not to be asked of the user, so the field is hidden. The
        // same goes for the address below.
        requireUserName_ = DKFeedbackUserDataElementDontShow;
        found.userName = true;
    }
    if (userEmail) {
        userEmail_ = userEmail;
        requireUserEmail_ = DKFeedbackUserDataElementDontShow;
        found.userEmail = true;
    }
    // With both fields hidden there is nothing to ask, so the record of having asked is reset.
    if (requireUserName_ == DKFeedbackUserDataElementDontShow &&
        requireUserEmail_ == DKFeedbackUserDataElementDontShow) {
        didAskUserData_ = false;
    }
    return found;
}

bool DKFeedbackManager::askManualUserDataAvailable() {
    // The refresh comes first because it can change the two requirement settings tested below. The
    // next two methods depend on it in the same way.
    updateAppDefinedUserData();
    return requireUserName_ != DKFeedbackUserDataElementDontShow ||
           requireUserEmail_ != DKFeedbackUserDataElementDontShow;
}

bool DKFeedbackManager::requireManualUserDataMissing() {
    updateAppDefinedUserData();
    // Tests only whether a value is set, so an empty string counts as present.
    return (requireUserName_ == DKFeedbackUserDataElementRequired && !userName_) ||
           (requireUserEmail_ == DKFeedbackUserDataElementRequired && !userEmail_);
}

bool DKFeedbackManager::isManualUserDataAvailable() {
    updateAppDefinedUserData();
    return (requireUserName_ != DKFeedbackUserDataElementDontShow && userName_) ||
           (requireUserEmail_ != DKFeedbackUserDataElementDontShow && userEmail_);
}

void DKFeedbackManager::updateDidAskUserData() {
    // Only the first call changes anything, so later ones do not rewrite the file.
    if (didAskUserData_) return;
    didAskUserData_ = true;
    saveMessages();
}

// MARK: - The list

std::size_t DKFeedbackManager::numberOfMessages() { return feedbackList_.size(); }

std::shared_ptr<DKFeedbackMessage> DKFeedbackManager::messageAtIndex(std::size_t index) {
    // An index past the end gives null rather than an error.
    return index < feedbackList_.size() ? feedbackList_[index] : nullptr;
}

std::shared_ptr<DKFeedbackMessage> DKFeedbackManager::messageWithID(int64_t identifier) {
    for (const auto& message : feedbackList_) {
        if (message->identifier() == identifier) return message;
    }
    return nullptr;
}

std::vector<std::shared_ptr<DKFeedbackMessage>> DKFeedbackManager::messagesWithStatus(int64_t status) {
    std::vector<std::shared_ptr<DKFeedbackMessage>> found;
    for (const auto& message : feedbackList_) {
        if (message->status() == status) found.push_back(message);
    }
    return found;
}

// Returns the first message with a nonzero id in list order. While the list is sorted that is the
// newest ordinary one, and an archived one only if no ordinary message has an id.
std::shared_ptr<DKFeedbackMessage> DKFeedbackManager::lastMessageHavingID() {
    for (const auto& message : feedbackList_) {
        if (message->identifier() != 0) return message;
    }
    return nullptr;
}

bool DKFeedbackManager::deleteMessageAtIndex(std::size_t index) {
    // The stored list has to be in memory first, or the save below would overwrite the file with a
    // list that lacks the stored messages.
    loadMessagesOnce();
    if (index >= feedbackList_.size()) return false;
    feedbackList_.erase(feedbackList_.begin() + static_cast<std::ptrdiff_t>(index));
    saveMessages();
    return true;
}

void DKFeedbackManager::deleteAllMessages() {
    loadMessagesOnce();
    feedbackList_.clear();
    saveMessages();
}

void DKFeedbackManager::sortFeedbackList(std::vector<std::shared_ptr<DKFeedbackMessage>>& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return sortsBefore(*a, *b); });
}

// Undoes the sending mark for messages the server has not confirmed. Those already set to Read or
// InConflict are untouched, so they are not sent again.
void DKFeedbackManager::markSendInProgressAsPending() {
    for (const auto& message : feedbackList_) {
        if (message->status() == DKFeedbackMessageStatusSendInProgress) {
            message->setStatus(DKFeedbackMessageStatusSendPending);
        }
    }
}

void DKFeedbackManager::updateLastMessageID() {
    // With no numbered message in the list the old id is kept, so deleting all messages does not
    // make the server start from the beginning.
    if (const auto message = lastMessageHavingID()) {
        if (lastMessageID_ != message->identifier()) lastMessageID_ = message->identifier();
    }
}

void DKFeedbackManager::postLoadingFinished() {
    NSNotificationCenter::defaultCenter()->postNotificationName(DKKitFeedbackMessagesLoadingFinished, nullptr);
}

// MARK: - The file

void DKFeedbackManager::loadMessagesOnce() {
    // The mark is set by loadMessages itself, so a load from didBecomeActiveActions counts too.
    if (!loadedOnce_) loadMessages();
}

void DKFeedbackManager::loadMessages() {
    // Set before the file is read, so a missing or damaged file is not tried again by
    // loadMessagesOnce.
    loadedOnce_ = true;
    const AppDefined appDefined = updateAppDefinedUserData();

    // With no file the rest is skipped: the token is not taken from the keychain and no
    // notification is posted.
    if (!fileManager_->fileExistsAtPath(settingsFile_)) return;
    const auto data = NSData::dataWithContentsOfFile(settingsFile_);
    if (!data) return;
    NSKeyedUnarchiver unarchiver(data);
    if (unarchiver.error()) {
        DKKitLog("ERROR", "Could not read the feedback thread file: %@", unarchiver.error());
        return;
    }

    // Identity values of older archives move to the keychain once; the keychain is what counts.
    const auto moveToKeychain = [&](const char* key) {
        // The archived value, if there is one, is written to the keychain first, and the result is
        // then read back from there. Without an archived value the keychain alone decides.
        if (const auto value = textOf(unarchiver.decodeObjectForKey(key))) {
            (void)addStringValueToKeychain(*value, std::string(key));
        }
        return stringValueFromKeychainForKey(std::string(key));
    };
    // Values the app has just supplied are not replaced by saved ones.
    if (!appDefined.userID) userID_ = moveToKeychain(kKeyUserID);
    if (!appDefined.userName) userName_ = moveToKeychain(kKeyName);
    if (!appDefined.userEmail) userEmail_ = moveToKeychain(kKeyEmail);

    // The presence of the key is the whole answer: saveMessages writes it only when the flag is
    // true.
    if (unarchiver.containsValueForKey(kKeyUserDataAsked)) didAskUserData_ = true;

    token_ = moveToKeychain(kKeyToken);
    const auto appID = textOf(unarchiver.decodeObjectForKey(kKeyAppID));
    // Only a differing id cuts the link to the thread. An archive without an app id keeps its
    // token, and the messages are loaded below in either case.
    if (appID && *appID != appIdentifier()) {
        // The thread belonged to another app. Its token leaves the keychain too, or the next load
        // would take it back from there and send this app's messages into that thread.
        token_.reset();
        (void)removeKeyFromKeychain(std::string(kKeyToken));
    }

    if (const auto date = as<NSDate>(unarchiver.decodeObjectForKey(kKeyDateOfLastCheck))) lastCheck_ = date;
    if (const auto number = as<NSNumber>(unarchiver.decodeObjectForKey(kKeyLastMessageID))) {
        lastMessageID_ = number->longLongValue();
    }

    const auto messages = as<NSArray>(unarchiver.decodeObjectForKey(kKeyMessages));
    // A decoding error leaves the list in memory as it was and sends no notification.
    if (messages && !unarchiver.error()) {
        std::vector<std::shared_ptr<DKFeedbackMessage>> list;
        for (const auto& element : *messages) {
            // Elements of another kind are left out; the messages are kept.
            if (auto message = as<DKFeedbackMessage>(element)) list.push_back(std::move(message));
        }
        feedbackList_ = std::move(list);
        sortFeedbackList(feedbackList_);
        postLoadingFinished();
    }
    // A date far in the past makes updateMessagesListIfRequired treat the list as outdated.
    if (!lastCheck_) lastCheck_ = NSDate::distantPast();
}

void DKFeedbackManager::saveMessages() {
    // Sorting at each save keeps the file and the list in memory in the same order, so the indexes
    // given to the screens follow it.
    sortFeedbackList(feedbackList_);

    NSKeyedArchiver archiver;
    if (didAskUserData_) archiver.encodeObject(NSNumber::numberWithBool(true), kKeyUserDataAsked);
    if (appIdentifier()) archiver.encodeObject(NSString::stringWithText(*appIdentifier()), kKeyAppID);
    if (lastCheck_) archiver.encodeObject(lastCheck_, kKeyDateOfLastCheck);
    if (lastMessageID_) archiver.encodeObject(NSNumber::numberWithLongLong(*lastMessageID_), kKeyLastMessageID);
    // The array wants elements of the general object type, so the pointers are copied; the
    // messages themselves are shared, not duplicated.
    std::vector<id> messages(feedbackList_.begin(), feedbackList_.end());
    archiver.encodeObject(NSArray::arrayWithObjects(std::move(messages)), kKeyMessages);

    // Saving never removes a keychain value.
    if (token_) (void)addStringValueToKeychain(token_, std::string(kKeyToken));
    if (userID_) (void)addStringValueToKeychain(userID_, std::string(kKeyUserID));
    if (userName_) (void)addStringValueToKeychain(userName_, std::string(kKeyName));
    if (userEmail_) (void)addStringValueToKeychain(userEmail_, std::string(kKeyEmail));

    const auto data = archiver.encodedData();
    std::shared_ptr<NSError> error;
    // The folder may be missing at the first write: dk_settingsDir makes it.
    (void)dk_settingsDir();
    // A failed write is only logged. The messages stay in memory, and the next save tries again
    // with the full list.
    if (!data || !data->writeToFile(settingsFile_, true, &error)) {
        DKKitLog("ERROR", "Could not write the feedback thread file: %@", error);
    }
}

// MARK: - Sending and fetching

void DKFeedbackManager::submitMessageWithText(const std::optional<std::string>& text) {
    // The stored thread is loaded before the message is added, so that the later save holds both.
    loadMessagesOnce();
    auto message = DKFeedbackMessage::message();
    message->setText(text);
    message->setStatus(DKFeedbackMessageStatusSendPending);
    std::string token = NSUUID::UUID()->UUIDString()->text();
    // The UUID's 36 characters lose their four dashes and become 32 lower case ones:
    // "1B4E28BA-2FA1-..." turns into "1b4e28ba2fa1...".
    std::erase(token, '-');
    std::transform(token.begin(), token.end(), token.begin(), [](unsigned char c) { return std::tolower(c); });
    // This token is how the merge recognises the message when the server sends it back, and how a
    // 409 answer can be tied to a thread.
    message->setToken(token);
    message->setUserMessage(true);
    feedbackList_.push_back(std::move(message));
    submitPendingMessages();
}

void DKFeedbackManager::updateMessagesList() {
    // Only one request runs at a time, and a call made meanwhile is dropped rather than queued.
    if (networkRequestInProgress_) return;
    // Sending goes before fetching because the answer to a sent message passes through the same
    // merge and can bring new messages too.
    if (!messagesWithStatus(DKFeedbackMessageStatusSendPending).empty()) {
        submitPendingMessages();
    } else {
        fetchMessageUpdates();
    }
}

void DKFeedbackManager::updateMessagesListIfRequired() {
    // No check so far counts as 1970, so the update runs. Otherwise it needs more than 30 seconds:
    // a last check at 1000 is still fresh at 1030 and outdated at 1031.
    const double since = lastCheck_ ? lastCheck_->timeIntervalSince1970() : 0;
    if (NSDate::date()->timeIntervalSince1970() - since > 30) updateMessagesList();
}

void DKFeedbackManager::performAfterDelayNamed(const char* selector, void (DKFeedbackManager::*action)(),
                                               double delay) {
    // The name is for finding the call again, while the action is what runs, on the object handed
    // in as the target. The cast holds because the target is this manager.
    performAfterDelay(self(),
                      NSSelector{selector,
                                 [action](const id& manager, const id&) {
                                     (std::static_pointer_cast<DKFeedbackManager>(manager).get()->*action)();
                                 }},
                      nullptr, delay);
}

void DKFeedbackManager::submitPendingMessages() {
    if (networkRequestInProgress_) {
        // Cancelling the earlier delayed call first leaves just one retry waiting, however often
        // this is called while a request runs.
        cancelPreviousPerformRequests(self(), kSubmitSelector, nullptr);
        performAfterDelayNamed(kSubmitSelector, &DKFeedbackManager::submitPendingMessages, 2.0);
        return;
    }
    loadMessagesOnce();
    updateAppDefinedUserData();
    // Saved while the message is still marked pending. If the app ends during the request, the
    // file still offers the message for sending at the next start.
    saveMessages();

    const auto pending = messagesWithStatus(DKFeedbackMessageStatusSendPending);
    if (pending.empty()) return;
    // One message goes out per request, the first in list order. The merge schedules the next one
    // after a confirmed send.
    const auto message = pending.front();
    message->setStatus(DKFeedbackMessageStatusSendInProgress);
    // The identity is filled in at sending time, so a message written earlier carries the current
    // values. A value that is not set leaves the message's own.
    if (userID_) message->setUserID(userID_);
    if (userName_) message->setName(userName_);
    if (userEmail_) message->setEmail(userEmail_);

    const std::weak_ptr<DKFeedbackManager> weakSelf = strongSelf();
    sendNetworkRequest(token_ ? "PUT" : "POST", message, [weakSelf](const std::shared_ptr<NSError>& error) {
        const auto manager = weakSelf.lock();
        if (!manager) return;
        // An error arrives here only when the request itself failed. A rejected status or an
        // unreadable answer is reported by handleAnswer and ends with null.
        if (error) {
            manager->markSendInProgressAsPending();
            manager->saveMessages();
        }
        manager->postLoadingFinished();
    });
}

void DKFeedbackManager::fetchMessageUpdates() {
    // With neither messages nor a thread there is nothing to ask for. The notification is still
    // posted, so that whoever waits for the end of loading gets it.
    if (feedbackList_.empty() && !token_) {
        postLoadingFinished();
        return;
    }
    const std::weak_ptr<DKFeedbackManager> weakSelf = strongSelf();
    sendNetworkRequest("GET", nullptr, [weakSelf](const std::shared_ptr<NSError>&) {
        if (const auto manager = weakSelf.lock()) manager->postLoadingFinished();
    });
}

std::string DKFeedbackManager::requestURLString() {
    const std::string path =
        NSString::stringWithFormat("api/2/apps/%@/feedback%@", encodedAppIdentifier(), token_ ? "/" + *token_ : "")
            ->text();
    // Looked up only when no id is known yet. The server is then told the last message held here.
    if (!lastMessageID_) updateLastMessageID();
    const std::string lastMessageQuery =
        lastMessageID_ ? NSString::stringWithFormat("&last_message_id=%li", static_cast<long>(*lastMessageID_))->text()
                       : std::string();
    const std::string query = NSString::stringWithFormat("?format=json&bundle_version=%@&sdk=%@&sdk_version=%@%@",
                                                         dk_URLEncodedString(infoString("CFBundleVersion")), "DistKit",
                                                         "3.5.5", lastMessageQuery)
                                  ->text();
    // With the token "abc" and the last id 42 this gives
    // "api/2/apps/.../feedback/abc?format=json...&last_message_id=42" after the server address,
    // which must end with a slash because the path does not begin with one.
    return serverURL() + path + query;
}

// Builds the multipart body for one message. The first seven fields are sent even when their value
// is empty, while the install string and the user's identity appear only when they are set.
std::shared_ptr<NSData> DKFeedbackManager::postBodyForMessage(const DKFeedbackMessage& message) const {
    const auto body = NSMutableData::data();
    const auto field = [&](const std::string& key, const std::string& value) {
        body->appendData(*DKKitClient::dataWithPostValue(value, key, DKKitClientMultipartBoundary));
    };
    field("oem", "Apple");
    const auto systemVersion = UIDevice::currentDevice()->systemVersion();
    field("os_version", systemVersion ? systemVersion->text() : std::string());
    field("model", getDevicePlatform());
    const auto localizations = NSBundle::mainBundle()->preferredLocalizations();
    const auto language =
        localizations && localizations->count() > 0 ? textOf(localizations->objectAtIndex(0)) : std::nullopt;
    field("lang", language.value_or(""));
    field("bundle_version", infoString("CFBundleVersion"));
    field("text", message.text().value_or(""));
    field("message_token", message.token().value_or(""));
    if (const auto installString = dk_appAnonID()) field("install_string", *installString);
    if (userID_) field("user_string", *userID_);
    if (userName_) field("name", *userName_);
    if (userEmail_) field("email", *userEmail_);
    body->appendString(NSString::stringWithFormat("--%@--\r\n", DKKitClientMultipartBoundary)->text());
    return body;
}

void DKFeedbackManager::sendNetworkRequest(const std::string& method, const std::shared_ptr<DKFeedbackMessage>& message,
                                           std::function<void(const std::shared_ptr<NSError>&)> completion) {
    // Set before the notification, so an observer that asks for an update in response is turned
    // away instead of starting a second request. handleAnswer clears it.
    networkRequestInProgress_ = true;
    NSNotificationCenter::defaultCenter()->postNotificationName(DKKitFeedbackMessagesLoadingStarted, nullptr);

    const auto url = NSURL::URLWithString(requestURLString());
    if (!url) {
        // An address that does not parse (a damaged server address) is a transport failure.
        const auto error = NSError::errorWithDescription(DKFeedbackErrorDomain, 2, "Invalid request address.");
        // Going through handleAnswer releases the request flag and runs the completion. A plain
        // return would leave the flag set and block later requests.
        handleAnswer(nullptr, nullptr, error, completion);
        return;
    }
    const auto request = NSMutableURLRequest::requestWithURL(url);
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    request->setTimeoutInterval(10.0);
    request->setHTTPMethod(method);
    request->setValueForHTTPHeaderField(NSString::stringWithText("DistKit/iOS"), "User-Agent");
    request->setValueForHTTPHeaderField(NSString::stringWithText("gzip"), "Accept-Encoding");
    // Only a send has a body; a fetch passes null and stays a plain GET.
    if (message) {
        request->setValueForHTTPHeaderField(
            NSString::stringWithFormat(DKKitClientMultipartContentTypeFormat, DKKitClientMultipartBoundary),
            DKKitClientContentTypeHeader);
        request->setHTTPBody(postBodyForMessage(*message));
    }

    const std::weak_ptr<DKFeedbackManager> weakSelf = strongSelf();
    NSURLConnection::sendAsynchronousRequest(
        request, NSOperationQueue::mainQueue(),
        [weakSelf, completion](std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                               std::shared_ptr<NSError> error) {
            // If the manager is gone by then, the answer is dropped and the completion does not
            // run. The handler runs on the main queue.
            if (const auto manager = weakSelf.lock()) manager->handleAnswer(response, data, error, completion);
        });
}

void DKFeedbackManager::handleAnswer(const std::shared_ptr<NSURLResponse>& response,
                                     const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error,
                                     const std::function<void(const std::shared_ptr<NSError>&)>& completion) {
    // Cleared first, so that whatever the callbacks below start is not turned away.
    networkRequestInProgress_ = false;
    if (error) {
        reportError(error);
        markSendInProgressAsPending();
        if (completion) completion(error);
        return;
    }

    const auto http = as<NSHTTPURLResponse>(response);
    // An answer that is not HTTP counts as 0, matches neither special code and is judged by its
    // body.
    const long statusCode = http ? http->statusCode() : 0;
    if (statusCode == 409) {
        // A conflict on a first message leaves no thread token to fetch with, so the token of the
        // message being sent takes its place and the fetch below asks for that thread.
        if (!token_) {
            const auto sending = messagesWithStatus(DKFeedbackMessageStatusSendInProgress);
            if (!sending.empty()) token_ = sending.front()->token();
        }
        for (const auto& message : messagesWithStatus(DKFeedbackMessageStatusSendInProgress)) {
            // Not set back to pending, or the message would be sent again and run into the same
            // conflict.
            message->setStatus(DKFeedbackMessageStatusInConflict);
        }
        saveMessages();
        // Delayed, so the completion below runs before the fetch starts.
        performAfterDelayNamed(kFetchSelector, &DKFeedbackManager::fetchMessageUpdates, 0.2);
    } else if (statusCode == 404) {
        threadGone();
    } else if (data && data->length() > 0) {
        // Apart from 409 and 404 the status code is not looked at: the body alone decides, so a
        // JSON body sent with 500 is read like one sent with 200.
        const auto text = NSString::stringWithData(data, NSUTF8StringEncoding);
        if (text) {
            std::shared_ptr<NSError> parseError;
            const id object = objectFromJSONDataWithParseOptions(*data, JCParseOptionStrict, &parseError);
            const auto feedback = as<NSDictionary>(object);
            if (!object) {
                reportError(parseError);
            } else if (!feedback) {
                reportError(NSError::errorWithDescription(DKFeedbackErrorDomain, 1, "Server returned invalid status."));
            } else if (feedback->count() == 0) {
                reportError(NSError::errorWithDescription(DKFeedbackErrorDomain, 3, "Server returned empty response."));
            } else if (const id status = feedback->objectForKey("status");
                       status && textOf(status) != std::optional<std::string>("success")) {
                // An answer without a "status" is accepted; one whose status is anything but the
                // text "success" ends here.
                reportError(NSError::errorWithDescription(DKFeedbackErrorDomain, 1, "Server returned invalid status."));
            } else {
                updateMessageListFromResponse(feedback);
            }
        }
    }
    // Whatever the branches above have not settled goes back to pending. This makes sure no
    // message stays marked as being sent once the request is over.
    markSendInProgressAsPending();
    if (completion) completion(nullptr);
}

void DKFeedbackManager::threadGone() {
    // Has to come before the loop: a message still marked as being sent would otherwise be
    // archived instead of being sent to a new thread.
    markSendInProgressAsPending();
    for (const auto& message : feedbackList_) {
        if (message->status() != DKFeedbackMessageStatusSendPending) {
            message->setStatus(DKFeedbackMessageStatusArchived);
        }
    }
    // Without a token the next send uses POST and so opens a new thread.
    token_.reset();
    // The gone thread's token leaves the keychain too, or the next load would take it back.
    (void)removeKeyFromKeychain(std::string(kKeyToken));
    saveMessages();
}

// MARK: - The merge

void DKFeedbackManager::updateMessageListFromResponse(const std::shared_ptr<NSDictionary>& response) {
    const auto feedback = response ? as<NSDictionary>(response->objectForKey("feedback")) : nullptr;
    const auto token = response ? textOf(response->objectForKey("token")) : std::nullopt;
    // Both the thread and its token are needed. Lacking either, nothing is merged and neither the
    // token nor the check date changes.
    if (!feedback || !token) {
        markSendInProgressAsPending();
        saveMessages();
        return;
    }

    token_ = token;
    lastCheck_ = NSDate::date();
    // Taken before the merge changes any status. The two counts are compared with the result at
    // the end to tell whether the send got through.
    const auto sending = messagesWithStatus(DKFeedbackMessageStatusSendInProgress);
    const std::size_t pendingCount = messagesWithStatus(DKFeedbackMessageStatusSendPending).size();
    const std::size_t sendingCount = sending.size();

    // The ids already in the list, so that each entry is matched without a walk of the list.
    std::unordered_set<int64_t> knownIDs;
    for (const auto& message : feedbackList_) knownIDs.insert(message->identifier());

    bool newMessage = false;
    const auto entries = as<NSArray>(feedback->objectForKey("messages"));
    if (entries) {
        for (const auto& element : *entries) {
            const auto entry = as<NSDictionary>(element);
            if (!entry) continue;
            const auto number = as<NSNumber>(entry->objectForKey("id"));
            if (!number) continue;
            const int64_t identifier = number->longLongValue();
            // Skips messages already held and also repeats within one answer, since each accepted
            // id is added to the set below.
            if (knownIDs.contains(identifier)) continue;

            const auto parsedDate = [&] {
                auto date = parseRFC3339Date(textOf(entry->objectForKey("created_at")));
                // A missing or unreadable date becomes the current time, so the message sorts as
                // new.
                return date ? date : NSDate::date();
            };
            const auto entryToken = textOf(entry->objectForKey("token"));
            std::shared_ptr<DKFeedbackMessage> own;
            if (entryToken) {
                for (const auto& message : sending) {
                    // The status is tested again because an earlier entry may already have
                    // confirmed this message; one local message is thus matched only once.
                    if (message->status() == DKFeedbackMessageStatusSendInProgress && message->token() == entryToken) {
                        own = message;
                        break;
                    }
                }
            }
            if (own) {
                own->setDate(parsedDate());
                own->setIdentifier(identifier);
                // The user wrote it, so it counts as read and does not set newMessage, which would
                // lead to an alert.
                own->setStatus(DKFeedbackMessageStatusRead);
                knownIDs.insert(identifier);
                continue;
            }
            const auto cleanText = textOf(entry->objectForKey("clean_text"));
            const auto plainText = textOf(entry->objectForKey("text"));
            // An entry with no text in either field is skipped, and its id is not remembered.
            if (!cleanText && !plainText) continue;
            auto message = DKFeedbackMessage::message();
            message->setText(cleanText ? cleanText : plainText);
            message->setName(textOf(entry->objectForKey("name")).value_or(""));
            message->setEmail(textOf(entry->objectForKey("email")).value_or(""));
            message->setDate(parsedDate());
            message->setIdentifier(identifier);
            message->setStatus(DKFeedbackMessageStatusUnread);
            feedbackList_.push_back(std::move(message));
            knownIDs.insert(identifier);
            newMessage = true;
        }
    }

    // The order of these three calls matters: returning messages to pending changes their place,
    // and the last id is taken from the sorted list.
    markSendInProgressAsPending();
    sortFeedbackList(feedbackList_);
    updateLastMessageID();

    if (newMessage) {
        const auto latest = lastMessageHavingID();
        // Only the newest message is looked at. If support wrote first and the user's own address
        // wrote last, neither the delegate nor the alert is triggered. Without a known address the
        // message counts as someone else's.
        const bool fromUser = latest && userEmail_ && latest->email() && *latest->email() == *userEmail_;
        if (!fromUser) {
            if (const auto feedbackDelegate = delegate()) feedbackDelegate->feedbackManagerDidReceiveNewFeedback(*this);
            // The alert is left out while a feedback screen is open; the delegate has been told by
            // then in either case.
            if (showAlertOnIncomingMessages_ && !currentFeedbackListViewController_ &&
                !currentFeedbackComposeViewController_) {
                showNewMessageAlert();
            }
        }
    }

    const std::size_t pendingNow = messagesWithStatus(DKFeedbackMessageStatusSendPending).size();
    // Continues only if the send made progress. With two pending and one being sent, a confirmed
    // send leaves 2, fewer than 3, and the next is scheduled. An unconfirmed one goes back to
    // pending, 3 is not fewer than 3, and no endless resending starts.
    if (pendingNow < pendingCount + sendingCount && pendingNow > 0)
        performAfterDelayNamed(kSubmitSelector, &DKFeedbackManager::submitPendingMessages, 0.1);

    saveMessages();
}

// MARK: - The alert

void DKFeedbackManager::showNewMessageAlert() {
    const auto text = [](const char* key) { return NSString::stringWithText(DKKitLocalizedString(std::string(key))); };
    // "Ignore" is the cancel button and "Show" the first other button, which is the one
    // alertViewDidDismissWithButtonIndex looks for. This manager is the alert's delegate.
    const auto alert = UIAlertView::make(text("KitFeedbackNewMessageTitle"), text("KitFeedbackNewMessageText"),
                                         std::static_pointer_cast<UIAlertViewDelegate>(strongSelf()),
                                         text("KitFeedbackIgnore"), {text("KitFeedbackShow")});
    alert->show();
    incomingMessagesAlertShowing_ = true;
}

void DKFeedbackManager::alertViewDidDismissWithButtonIndex(UIAlertView& alertView, long buttonIndex) {
    incomingMessagesAlertShowing_ = false;
    // UIAlertView uses -1 for a button that does not exist, so the test for 0 or more keeps two
    // such values from matching and opening the list.
    if (buttonIndex >= 0 && buttonIndex == alertView.firstOtherButtonIndex()) showFeedbackListView();
}

// MARK: - The screens

void DKFeedbackManager::showFeedbackListView() {
    if (currentFeedbackListViewController_) {
        DKKitLog("INFO", "Feedback list view already visible, aborting");
        return;
    }
    // Without the kit's screens there is nothing to show (kitScreenNamed printed why).
    if (const auto screen = feedbackListViewController(true)) showView(screen);
}

std::shared_ptr<UIViewController> DKFeedbackManager::feedbackListViewController(bool modal) {
    // The screen is made by its class name and can be null, which is passed on to the caller.
    const auto screen = kitScreenNamed<DKFeedbackListScreen>("DKFeedbackListViewController");
    if (!screen) return nullptr;
    screen->initFeedbackListScreen(isPreiOS7Environment() ? UITableViewStylePlain : UITableViewStyleGrouped, modal);
    // The screen interface and the view controller are separate types, so the object is cast
    // across at run time; one that is no view controller gives null.
    return std::dynamic_pointer_cast<UIViewController>(screen);
}

void DKFeedbackManager::showFeedbackComposeView() {
    if (currentFeedbackComposeViewController_) {
        DKKitLog("INFO", "Feedback compose view already visible, aborting");
        return;
    }
    if (const auto screen = feedbackComposeViewController()) showView(screen);
}

std::shared_ptr<UIViewController> DKFeedbackManager::feedbackComposeViewController() {
    const auto screen = kitScreenNamed<DKFeedbackComposeScreen>("DKFeedbackComposeViewController");
    if (!screen) return nullptr;
    screen->initFeedbackComposeScreen();
    // Copied when the screen is made, so a delegate set on the manager later does not reach a
    // screen already created.
    screen->setDelegate(delegate());
    return std::dynamic_pointer_cast<UIViewController>(screen);
}
