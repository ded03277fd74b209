// One message of the feedback thread: written by the user on this phone or
// received from the developers through the distribution service. The feedback
// manager creates, merges, sorts and archives these records.
//
// Keyed archive (class name "DKFeedbackMessage"), in writing order: "text",
// "userID", "name", "email", "date", "id" (objects), "status" (integer),
// "userMessage" (boolean), "token" (object). A missing object key decodes as
// nil, a missing "status" as 0 and a missing "userMessage" as NO. A stored
// value of another type than the property's counts as missing, so a damaged
// record still decodes to a message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSCoding.h"
#include "Foundation/NSObject.h"

class NSCoder;
class NSDate;

// Where a message stands.
enum DKFeedbackMessageStatus : int64_t {
    DKFeedbackMessageStatusSendPending = 0,     // written, waiting to be sent
    DKFeedbackMessageStatusInConflict = 1,      // refused with a conflict; not resent automatically
    DKFeedbackMessageStatusSendInProgress = 2,  // in the request now under way
    DKFeedbackMessageStatusUnread = 3,          // received and not yet seen
    DKFeedbackMessageStatusRead = 4,            // seen, or the user's own message confirmed
    DKFeedbackMessageStatusArchived = 5,        // belongs to a thread the service no longer knows
};

class DKFeedbackMessage : public NSObject, public NSCoding {
public:
    // init: dated now (the run loop's clock), id 0, pending, not the user's.
    DKFeedbackMessage();
    static std::shared_ptr<DKFeedbackMessage> message();

    const std::optional<std::string>& text() const { return text_; }
    void setText(const std::optional<std::string>& text) { text_ = text; }
    const std::optional<std::string>& userID() const { return userID_; }
    void setUserID(const std::optional<std::string>& userID) { userID_ = userID; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(const std::optional<std::string>& name) { name_ = name; }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(const std::optional<std::string>& email) { email_ = email; }
    // nil only when an archive held none.
    const std::shared_ptr<NSDate>& date() const { return date_; }
    void setDate(const std::shared_ptr<NSDate>& date) { date_ = date; }
    // The `id` property (the name is a type here): the service's message id, 0 until the service
    // confirmed the message. A nil id, as an archive without one gives, reads as 0: every reader
    // treats the two alike.
    int64_t identifier() const { return identifier_; }
    void setIdentifier(int64_t identifier) { identifier_ = identifier; }
    const std::optional<std::string>& token() const { return token_; }
    void setToken(const std::optional<std::string>& token) { token_ = token; }
    int64_t status() const { return status_; }
    void setStatus(int64_t status) { status_ = status; }
    bool userMessage() const { return userMessage_; }
    void setUserMessage(bool userMessage) { userMessage_ = userMessage; }

    void encodeWithCoder(NSCoder& coder) const override;
    // initWithCoder:
    static std::shared_ptr<DKFeedbackMessage> initWithCoder(NSCoder& coder);
    // Registers the class with the keyed unarchiver under "DKFeedbackMessage" (again does no harm).
    static void registerForUnarchiving();

    std::string className() const override { return "DKFeedbackMessage"; }

private:
    std::optional<std::string> text_;
    std::optional<std::string> userID_;
    std::optional<std::string> name_;
    std::optional<std::string> email_;
    std::shared_ptr<NSDate> date_;
    int64_t identifier_ = 0;
    std::optional<std::string> token_;
    int64_t status_ = DKFeedbackMessageStatusSendPending;
    bool userMessage_ = false;
};
