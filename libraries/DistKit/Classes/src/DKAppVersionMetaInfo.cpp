/*
 * Turns one entry of the service's list of builds into a typed record, then compares, formats and
 * archives it. A record is filled either from the answer's dictionary or from an archive, through
 * the factory that registerForUnarchiving installs, and both ways drop a value of the wrong kind
 * instead of failing. Fields can therefore be missing: isValid tells whether a record is usable,
 * the text methods put something printable in the gap, and the comparisons demand a value on both
 * sides.
 */
#include "DistKit/DKAppVersionMetaInfo.h"

#include <cmath>

#include "DKKitValues.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// A value of the answer or the archive counts only when it is of the field's kind.
using DKKitValues::textOf;

// A missing text becomes a null object rather than an empty string, so the archive keeps the
// difference between the two.
std::shared_ptr<NSString> objectOf(const std::optional<std::string>& text) {
    return text ? NSString::stringWithText(*text) : nullptr;
}

}  // namespace

// The result is never null: input that is no dictionary gives a record without fields, for which
// isValid answers false.
std::shared_ptr<DKAppVersionMetaInfo> DKAppVersionMetaInfo::appVersionMetaInfoFromDict(const id& dict) {
    auto info = std::make_shared<DKAppVersionMetaInfo>();
    const auto entry = as<NSDictionary>(dict);
    if (!entry) return info;
    info->name_ = textOf(entry->objectForKey("title"));
    info->version_ = textOf(entry->objectForKey("version"));
    info->shortVersion_ = textOf(entry->objectForKey("shortversion"));
    info->minOSVersion_ = textOf(entry->objectForKey("minimum_os_version"));
    info->notes_ = textOf(entry->objectForKey("notes"));
    // The time stamp through its floating-point value, as the platform reads a number or a text
    // ("1400000000" gives its value, other text 0); any other kind gives no date.
    const id timestamp = entry->objectForKey("timestamp");
    if (const auto number = as<NSNumber>(timestamp)) {
        info->setDateWithTimestamp(number->doubleValue());
    } else if (const auto string = as<NSString>(timestamp)) {
        info->setDateWithTimestamp(string->doubleValue());
    }
    // These fields are not converted the way the time stamp is: a size sent as the text "1048576"
    // is no NSNumber and leaves size_ null.
    info->size_ = as<NSNumber>(entry->objectForKey("appsize"));
    info->mandatory_ = as<NSNumber>(entry->objectForKey("mandatory"));
    info->versionID_ = as<NSNumber>(entry->objectForKey("id"));
    info->uuids_ = as<NSDictionary>(entry->objectForKey("uuids"));
    return info;
}

// Zero stands for "no date", so the first second of 1970 cannot be stored. 1400000000 becomes 13
// May 2014, 16:53:20 UTC.
void DKAppVersionMetaInfo::setDateWithTimestamp(double timestamp) {
    // A time stamp that is not a finite number gives no date either.
    if (timestamp == 0 || !std::isfinite(timestamp)) {
        date_ = nullptr;
    } else {
        date_ = NSDate::dateWithTimeIntervalSince1970(timestamp);
    }
}

bool DKAppVersionMetaInfo::equals(const NSObject& other) const {
    const auto* info = dynamic_cast<const DKAppVersionMetaInfo*>(&other);
    return info && isEqualToAppVersionMetaInfo(info);
}

// Apart from the identity test, every compared field must be present on both sides, so two
// separate records that both lack notes are not equal. versionID_ takes no part: records that
// differ only in it are equal.
bool DKAppVersionMetaInfo::isEqualToAppVersionMetaInfo(const DKAppVersionMetaInfo* other) const {
    if (other == this) return true;
    if (!other) return false;
    return isEqualComparingString(name_, other->name_) && isEqualComparingString(version_, other->version_) &&
           isEqualComparingString(shortVersion_, other->shortVersion_) &&
           isEqualComparingString(minOSVersion_, other->minOSVersion_) &&
           isEqualComparingString(notes_, other->notes_) && isEqualComparingDate(date_, other->date_) &&
           isEqualComparingNumber(size_, other->size_) && isEqualComparingNumber(mandatory_, other->mandatory_) &&
           isEqualComparingDictionary(uuids_, other->uuids_);
}

bool DKAppVersionMetaInfo::isEqualComparingString(const std::optional<std::string>& a,
                                                  const std::optional<std::string>& b) {
    return a && b && *a == *b;
}

bool DKAppVersionMetaInfo::isEqualComparingNumber(const std::shared_ptr<NSNumber>& a,
                                                  const std::shared_ptr<NSNumber>& b) {
    return a && b && a->isEqualToNumber(b.get());
}

bool DKAppVersionMetaInfo::isEqualComparingDate(const std::shared_ptr<NSDate>& a, const std::shared_ptr<NSDate>& b) {
    return a && b && a->isEqualToDate(b.get());
}

bool DKAppVersionMetaInfo::isEqualComparingDictionary(const std::shared_ptr<NSDictionary>& a,
                                                      const std::shared_ptr<NSDictionary>& b) {
    return a && b && a->isEqualToDictionary(b.get());
}

// With V for the localised word, short version "1.2" and version "34" give "V 1.2 (34)". Without a
// short version the build number stands alone, without brackets: "V 34".
std::string DKAppVersionMetaInfo::versionString() const {
    const std::string shortPart = shortVersion_ ? *shortVersion_ : std::string();
    const std::string buildPart = shortPart.empty()
                                      ? version_.value_or("")
                                      : NSString::stringWithFormat(" (%@)", version_.value_or("(null)"))->text();
    return NSString::stringWithFormat("%@ %@%@", DKKitLocalizedString("UpdateVersion"), shortPart, buildPart)->text();
}

std::string DKAppVersionMetaInfo::nameAndVersionString() const {
    return NSString::stringWithFormat("%@ %@", name_.value_or("(null)"), versionString())->text();
}

std::string DKAppVersionMetaInfo::dateString() const {
    if (!date_) return {};
    NSDateFormatter formatter;
    formatter.setDateStyle(NSDateFormatterStyle::NSDateFormatterMediumStyle);
    formatter.setTimeStyle(NSDateFormatterStyle::NSDateFormatterNoStyle);
    const auto text = formatter.stringFromDate(date_);
    return text ? text->text() : std::string();
}

// The division uses 1024 * 1024, so 1572864 bytes give "1.5 MB". A missing, zero or negative size
// gives "0 MB" without a decimal, while a small positive one such as 20000 gives "0.0 MB".
std::string DKAppVersionMetaInfo::sizeInMB() const {
    if (size_ && size_->doubleValue() > 0) {
        return NSString::stringWithFormat("%.1f MB", size_->doubleValue() / (1024.0 * 1024.0))->text();
    }
    return "0 MB";
}

// The date counts as well, so an entry whose time stamp was absent, 0 or unreadable text is not
// valid even with a name and a version.
bool DKAppVersionMetaInfo::isValid() const {
    return name_ && !name_->empty() && version_ && !version_->empty() && date_;
}

// Only the dictionary's values are compared, not its keys, and the match is exact, including upper
// and lower case. The search stops at the first hit.
bool DKAppVersionMetaInfo::hasUUID(const std::optional<std::string>& uuid) const {
    if (!uuid || !uuids_) return false;
    bool found = false;
    uuids_->enumerateKeysAndObjects([&](const id&, const id& value, bool& stop) {
        const auto string = as<NSString>(value);
        if (string && string->text() == *uuid) {
            found = true;
            stop = true;
        }
    });
    return found;
}

// The keys must stay the same as those read in registerForUnarchiving. They are not the answer's
// keys: "shortVersion" here is "shortversion" there, "versionID" is "id", and the date is stored
// as a date, not as a time stamp.
void DKAppVersionMetaInfo::encodeWithCoder(NSCoder& coder) const {
    coder.encodeObject(objectOf(name_), "name");
    coder.encodeObject(objectOf(version_), "version");
    coder.encodeObject(objectOf(shortVersion_), "shortVersion");
    coder.encodeObject(objectOf(minOSVersion_), "minOSVersion");
    coder.encodeObject(objectOf(notes_), "notes");
    coder.encodeObject(date_, "date");
    coder.encodeObject(size_, "size");
    coder.encodeObject(mandatory_, "mandatory");
    coder.encodeObject(versionID_, "versionID");
    coder.encodeObject(uuids_, "uuids");
}

// Has to run before an archive with such records is read, because the unarchiver finds the factory
// by this class name. Renaming it would cut off archives already written.
void DKAppVersionMetaInfo::registerForUnarchiving() {
    NSKeyedUnarchiver::registerClass("DKAppVersionMetaInfo", [](NSCoder& coder) -> id {
        auto info = std::make_shared<DKAppVersionMetaInfo>();
        info->name_ = textOf(coder.decodeObjectForKey("name"));
        info->version_ = textOf(coder.decodeObjectForKey("version"));
        info->shortVersion_ = textOf(coder.decodeObjectForKey("shortVersion"));
        info->minOSVersion_ = textOf(coder.decodeObjectForKey("minOSVersion"));
        info->notes_ = textOf(coder.decodeObjectForKey("notes"));
        info->date_ = as<NSDate>(coder.decodeObjectForKey("date"));
        info->size_ = as<NSNumber>(coder.decodeObjectForKey("size"));
        info->mandatory_ = as<NSNumber>(coder.decodeObjectForKey("mandatory"));
        info->versionID_ = as<NSNumber>(coder.decodeObjectForKey("versionID"));
        info->uuids_ = as<NSDictionary>(coder.decodeObjectForKey("uuids"));
        return info;
    });
}
