// A notification the application schedules for a date: what it shows, the
// sound it plays, the badge it sets and the user info it carries back to the
// application. It is copied when scheduled, can be written to a keyed archive,
// and two notifications are equal when all their values are.
#pragma once

#include <memory>

#include "Foundation/NSCoding.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSCalendar;
class NSTimeZone;

// The calendar unit a notification repeats by; 0 (none) is the only one kept.
using NSCalendarUnit = unsigned long;

// The name of the default sound.
inline constexpr const char* UILocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

class UILocalNotification : public NSObject, public NSCoding {
public:
    UILocalNotification() = default;
    static std::shared_ptr<UILocalNotification> notification() { return std::make_shared<UILocalNotification>(); }

    // When it fires; nil fires it at once.
    std::shared_ptr<NSDate> fireDate() const { return fireDate_; }
    void setFireDate(const std::shared_ptr<NSDate>& date) { fireDate_ = date; }
    // nil: the fire date is an instant. A time zone: the fire date is the
    // wall-clock time it shows in that zone, and fires when the default time
    // zone's clock shows that time.
    std::shared_ptr<NSTimeZone> timeZone() const { return timeZone_; }
    void setTimeZone(const std::shared_ptr<NSTimeZone>& zone) { timeZone_ = zone; }
    // Only 0 is taken: any other unit raises NSInvalidArgumentException.
    NSCalendarUnit repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(NSCalendarUnit unit);
    std::shared_ptr<NSString> alertBody() const { return alertBody_; }
    void setAlertBody(const std::shared_ptr<NSString>& body) { alertBody_ = body; }
    std::shared_ptr<NSString> alertAction() const { return alertAction_; }
    void setAlertAction(const std::shared_ptr<NSString>& action) { alertAction_ = action; }
    std::shared_ptr<NSString> soundName() const { return soundName_; }
    void setSoundName(const std::shared_ptr<NSString>& name) { soundName_ = name; }
    long applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(long number) { badgeNumber_ = number; }
    // Copied when set; it must hold only archivable values to be scheduled.
    std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }
    void setUserInfo(const std::shared_ptr<NSDictionary>& userInfo);

    // The instant it fires at (seconds since the reference date), reading the
    // time zone as above; now when it has no fire date.
    NSTimeInterval effectiveFireTime() const;

    std::shared_ptr<UILocalNotification> copy() const;
    void encodeWithCoder(NSCoder& coder) const override;
    // Registers the class with the keyed unarchiver.
    static void registerForUnarchiving();

    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;
    std::string className() const override { return "UILocalNotification"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    std::shared_ptr<NSDate> fireDate_;
    std::shared_ptr<NSTimeZone> timeZone_;
    NSCalendarUnit repeatInterval_ = 0;
    std::shared_ptr<NSString> alertBody_;
    std::shared_ptr<NSString> alertAction_;
    std::shared_ptr<NSString> soundName_;
    long badgeNumber_ = 0;
    std::shared_ptr<NSDictionary> userInfo_;
};
