/*
 * Holds the values of a local notification and answers when it is due, as seconds since the
 * reference date. The same fields pass through copying, archiving, unarchiving and comparison, so
 * a new field has to be added to each of these by hand. Unarchiving goes through a factory that
 * has to be registered with the keyed unarchiver first, and it turns down an archive whose values
 * do not have the expected types. Repeating is refused both when set and when read back.
 */
#include "UIKit/UILocalNotification.h"

#include <string>

#include "Foundation/NSCoder.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

// Raises before the assignment, so a refused unit leaves the stored one as it was; 0 is the one
// value that gets through.
void UILocalNotification::setRepeatInterval(NSCalendarUnit unit) {
    if (unit != 0)
        NSException::raise(NSInvalidArgumentException, "UILocalNotification setRepeatInterval: " +
                                                           std::to_string(unit) + " (notifications do not repeat)");
    repeatInterval_ = unit;
}

// Keeps a copy, so that later changes to the caller's dictionary do not reach the notification.
// Null clears it.
void UILocalNotification::setUserInfo(const std::shared_ptr<NSDictionary>& userInfo) {
    userInfo_ = userInfo ? userInfo->copy() : nullptr;
}

NSTimeInterval UILocalNotification::effectiveFireTime() const {
    // Without a date the notification is due now, so two calls give different answers.
    if (!fireDate_) return NSDate::timeIntervalSinceReferenceDateNow();
    const NSTimeInterval instant = fireDate_->timeIntervalSinceReferenceDate();
    // Without a zone the date is an absolute instant and the default zone plays no part.
    if (!timeZone_) return instant;
    // The wall-clock time the date shows in its zone, read back in the default
    // zone. The default zone's offset is taken at the first guess and then at
    // the answer, so that a summer-time change between the two is followed.
    const NSTimeInterval wallClock =
        instant + static_cast<NSTimeInterval>(timeZone_->secondsFromGMTForDate(*fireDate_));
    const auto zone = NSTimeZone::defaultTimeZone();
    // For example, a date of 07:00 GMT in a zone two hours ahead shows 09:00. With a default zone
    // five hours behind GMT the guess is 09:00 + 5 h = 14:00 GMT, which is 09:00 on that zone's
    // clock.
    NSTimeInterval guess = wallClock - static_cast<NSTimeInterval>(zone->secondsFromGMTForDate(*fireDate_));
    const auto guessDate = NSDate::dateWithTimeIntervalSinceReferenceDate(guess);
    return wallClock - static_cast<NSTimeInterval>(zone->secondsFromGMTForDate(*guessDate));
}

// The other objects are shared by pointer between the original and the copy.
std::shared_ptr<UILocalNotification> UILocalNotification::copy() const {
    auto copied = std::make_shared<UILocalNotification>();
    copied->fireDate_ = fireDate_;
    copied->timeZone_ = timeZone_;
    copied->repeatInterval_ = repeatInterval_;
    copied->alertBody_ = alertBody_;
    copied->alertAction_ = alertAction_;
    copied->soundName_ = soundName_;
    copied->badgeNumber_ = badgeNumber_;
    // The user info is the one mutable value: the copy keeps its own.
    copied->setUserInfo(userInfo_);
    return copied;
}

// The keys are a contract with the factory in registerForUnarchiving: a key renamed here alone
// would be lost on reading.
void UILocalNotification::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(fireDate_, "fireDate");
    // Time zones are kept by name.
    coder.encodeObject(timeZone_ ? timeZone_->name() : nullptr, "timeZone");
    coder.encodeInteger(static_cast<long>(repeatInterval_), "repeatInterval");
    coder.encodeObject(alertBody_, "alertBody");
    coder.encodeObject(alertAction_, "alertAction");
    coder.encodeObject(soundName_, "soundName");
    coder.encodeInteger(badgeNumber_, "applicationIconBadgeNumber");
    coder.encodeObject(userInfo_, "userInfo");
}

namespace {

// Tells a missing value from a wrong one: no object under the key succeeds and leaves out as it
// was, while an object of another class fails and leaves out null.
template <class T>
bool decodeOptional(NSCoder& coder, std::string_view key, std::shared_ptr<T>& out) {
    const id value = coder.decodeObjectForKey(key);
    if (!value) return true;
    out = std::dynamic_pointer_cast<T>(value);
    return out != nullptr;
}

}  // namespace

// The factory answers null to reject the whole archive rather than return a notification with some
// values dropped.
void UILocalNotification::registerForUnarchiving() {
    NSKeyedUnarchiver::registerClass("UILocalNotification", [](NSCoder& coder) -> id {
        auto notification = std::make_shared<UILocalNotification>();
        std::shared_ptr<NSString> zoneName;
        if (!decodeOptional(coder, "fireDate", notification->fireDate_) ||
            !decodeOptional(coder, "timeZone", zoneName) ||
            !decodeOptional(coder, "alertBody", notification->alertBody_) ||
            !decodeOptional(coder, "alertAction", notification->alertAction_) ||
            !decodeOptional(coder, "soundName", notification->soundName_) ||
            !decodeOptional(coder, "userInfo", notification->userInfo_))
            return nullptr;
        // The zone was written as a name and has to be looked up again. A name that yields no zone
        // rejects the archive, since without its zone the notification would fire at a different
        // time.
        if (zoneName) {
            notification->timeZone_ = NSTimeZone::timeZoneWithName(zoneName->text());
            if (!notification->timeZone_) return nullptr;
        }
        // The rule of setRepeatInterval, answered with null here instead of an exception.
        if (coder.decodeIntegerForKey("repeatInterval") != 0) return nullptr;
        notification->badgeNumber_ = coder.decodeIntegerForKey("applicationIconBadgeNumber");
        return notification;
    });
}

std::shared_ptr<NSString> UILocalNotification::description() const {
    std::string text = "<UILocalNotification fire date ";
    text += fireDate_ ? fireDate_->description()->text() : "(null)";
    text += ", time zone ";
    text += timeZone_ ? timeZone_->name()->text() : "(null)";
    text += ", alert body ";
    // The quotes tell a body that reads (null) from a missing one.
    text += alertBody_ ? "\"" + alertBody_->text() + "\"" : "(null)";
    text += ">";
    return NSString::stringWithText(std::move(text));
}

// Uses a subset of the fields equals compares, so equal notifications hash alike; a field that
// equals ignores must not be added. The factor 31 keeps equal hashes of date and body from
// cancelling out: 5 and 5 give 5 ^ 155 = 158, not 0.
std::size_t UILocalNotification::hash() const {
    return (fireDate_ ? fireDate_->hash() : 0) ^ (alertBody_ ? alertBody_->hash() * 31 : 0) ^
           static_cast<std::size_t>(badgeNumber_);
}

bool UILocalNotification::equals(const NSObject& other) const {
    const auto* notification = dynamic_cast<const UILocalNotification*>(&other);
    return notification && isEqualObjects(fireDate_, notification->fireDate_) &&
           isEqualObjects(timeZone_, notification->timeZone_) && repeatInterval_ == notification->repeatInterval_ &&
           isEqualObjects(alertBody_, notification->alertBody_) &&
           isEqualObjects(alertAction_, notification->alertAction_) &&
           isEqualObjects(soundName_, notification->soundName_) && badgeNumber_ == notification->badgeNumber_ &&
           isEqualObjects(userInfo_, notification->userInfo_);
}
