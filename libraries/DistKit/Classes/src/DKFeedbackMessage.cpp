/*
 * Saves a feedback message to a keyed archive and rebuilds it from one. The encoder and the
 * decoder share nothing but their string keys and value kinds, so a change to either must be made
 * on both sides, and archives already written keep the old form. Registration links the class name
 * to the decoder, which lets the unarchiver build these messages.
 */
#include "DistKit/DKFeedbackMessage.h"

#include "Foundation/NSCoder.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

std::shared_ptr<NSString> stringOrNil(const std::optional<std::string>& text) {
    // Only an absent optional becomes null; text that is present but empty still gets a string
    // object.
    return text ? NSString::stringWithText(*text) : nullptr;
}

// The text under the key; nil when it is missing or not text.
std::optional<std::string> decodeText(NSCoder& coder, std::string_view key) {
    const auto string = as<NSString>(coder.decodeObjectForKey(key));
    if (!string) return std::nullopt;
    return string->text();
}

}  // namespace

DKFeedbackMessage::DKFeedbackMessage() : date_(NSDate::date()) {}

std::shared_ptr<DKFeedbackMessage> DKFeedbackMessage::message() { return std::make_shared<DKFeedbackMessage>(); }

void DKFeedbackMessage::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(stringOrNil(text_), "text");
    coder.encodeObject(stringOrNil(userID_), "userID");
    coder.encodeObject(stringOrNil(name_), "name");
    coder.encodeObject(stringOrNil(email_), "email");
    coder.encodeObject(date_, "date");
    // Boxed as an object, unlike the status and the flag below, so the decoder has to unbox it.
    coder.encodeObject(NSNumber::numberWithLongLong(identifier_), "id");
    coder.encodeInteger(static_cast<long>(status_), "status");
    coder.encodeBool(userMessage_, "userMessage");
    coder.encodeObject(stringOrNil(token_), "token");
}

std::shared_ptr<DKFeedbackMessage> DKFeedbackMessage::initWithCoder(NSCoder& coder) {
    auto message = std::make_shared<DKFeedbackMessage>();
    message->setText(decodeText(coder, "text"));
    message->setUserID(decodeText(coder, "userID"));
    message->setName(decodeText(coder, "name"));
    message->setEmail(decodeText(coder, "email"));
    message->setDate(as<NSDate>(coder.decodeObjectForKey("date")));
    const auto number = as<NSNumber>(coder.decodeObjectForKey("id"));
    // A missing or non-numeric id reads as 0, the same as a stored 0.
    message->setIdentifier(number ? number->longLongValue() : 0);
    message->setStatus(coder.decodeIntegerForKey("status"));
    message->setUserMessage(coder.decodeBoolForKey("userMessage"));
    message->setToken(decodeText(coder, "token"));
    return message;
}

void DKFeedbackMessage::registerForUnarchiving() {
    // The name is the lookup key for archived objects, so renaming the C++ class must not change
    // it.
    NSKeyedUnarchiver::registerClass("DKFeedbackMessage", [](NSCoder& coder) -> id { return initWithCoder(coder); });
}
