// One installable build of the app as the distribution service lists it: the
// beta update manager keeps a list of these (newest first) in its cache, and
// the update screen shows their texts. Every value may be missing.
//
// Values read from an answer or an archive are kept only when they are of the
// field's kind (text, number, date, dictionary); anything else counts as
// missing. Equality compares nine fields (not versionID), and a field missing
// on both sides makes two records unequal, so equality serves to compare whole
// lists only. There is no hash of its own: never put records in sets or use
// them as dictionary keys.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSCoding.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSCoder;
class NSDate;
class NSDictionary;
class NSNumber;

class DKAppVersionMetaInfo : public NSObject, public NSCoding {
public:
    // appVersionMetaInfoFromDict: a record filled from one entry of the versions answer when it is
    // a dictionary ("title", "version", "shortversion", "minimum_os_version", "notes", "timestamp",
    // "appsize", "mandatory", "id", "uuids"); an empty record for anything else.
    static std::shared_ptr<DKAppVersionMetaInfo> appVersionMetaInfoFromDict(const id& dict);

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& version() const { return version_; }
    void setVersion(std::optional<std::string> version) { version_ = std::move(version); }
    const std::optional<std::string>& shortVersion() const { return shortVersion_; }
    void setShortVersion(std::optional<std::string> shortVersion) { shortVersion_ = std::move(shortVersion); }
    const std::optional<std::string>& minOSVersion() const { return minOSVersion_; }
    void setMinOSVersion(std::optional<std::string> minOSVersion) { minOSVersion_ = std::move(minOSVersion); }
    const std::optional<std::string>& notes() const { return notes_; }
    void setNotes(std::optional<std::string> notes) { notes_ = std::move(notes); }
    const std::shared_ptr<NSDate>& date() const { return date_; }
    void setDate(std::shared_ptr<NSDate> date) { date_ = std::move(date); }
    // Download size in bytes.
    const std::shared_ptr<NSNumber>& size() const { return size_; }
    void setSize(std::shared_ptr<NSNumber> size) { size_ = std::move(size); }
    // A number whose boolean value says that installing this build is required.
    const std::shared_ptr<NSNumber>& mandatory() const { return mandatory_; }
    void setMandatory(std::shared_ptr<NSNumber> mandatory) { mandatory_ = std::move(mandatory); }
    // The service's id of the build; for equal version strings a greater id is the newer build.
    const std::shared_ptr<NSNumber>& versionID() const { return versionID_; }
    void setVersionID(std::shared_ptr<NSNumber> versionID) { versionID_ = std::move(versionID); }
    // The build's executable UUIDs as values (keys are not used).
    const std::shared_ptr<NSDictionary>& uuids() const { return uuids_; }
    void setUuids(std::shared_ptr<NSDictionary> uuids) { uuids_ = std::move(uuids); }

    // Seconds since 1970: 0 clears the date, any other value sets it.
    void setDateWithTimestamp(double timestamp);

    // isEqualToAppVersionMetaInfo:
    bool isEqualToAppVersionMetaInfo(const DKAppVersionMetaInfo* other) const;
    // Each is true only when both values are there and equal.
    static bool isEqualComparingString(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static bool isEqualComparingNumber(const std::shared_ptr<NSNumber>& a, const std::shared_ptr<NSNumber>& b);
    static bool isEqualComparingDate(const std::shared_ptr<NSDate>& a, const std::shared_ptr<NSDate>& b);
    static bool isEqualComparingDictionary(const std::shared_ptr<NSDictionary>& a,
                                           const std::shared_ptr<NSDictionary>& b);

    // "<UpdateVersion> 1.2 (45)", or "<UpdateVersion> 45" without a short version.
    std::string versionString() const;
    // "<name> <versionString>".
    std::string nameAndVersionString() const;
    // The date in the medium style of the user's locale, without time; empty without a date.
    std::string dateString() const;
    // "%.1f MB" of the size in mebibytes when it is a number above 0, else "0 MB".
    std::string sizeInMB() const;
    std::string notesOrEmptyString() const { return notes_.value_or(""); }
    // A name and a version that are not empty, and a date.
    bool isValid() const;
    // Whether the UUID is one of the values of uuids (false without either).
    bool hasUUID(const std::optional<std::string>& uuid) const;

    void encodeWithCoder(NSCoder& coder) const override;
    // Registers the class with the keyed unarchiver under its name (again does no harm). Fields of
    // another kind in an archive count as missing.
    static void registerForUnarchiving();

    std::string className() const override { return "DKAppVersionMetaInfo"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    std::optional<std::string> name_;
    std::optional<std::string> version_;
    std::optional<std::string> shortVersion_;
    std::optional<std::string> minOSVersion_;
    std::optional<std::string> notes_;
    std::shared_ptr<NSDate> date_;
    std::shared_ptr<NSNumber> size_;
    std::shared_ptr<NSNumber> mandatory_;
    std::shared_ptr<NSNumber> versionID_;
    std::shared_ptr<NSDictionary> uuids_;
};
