/*
 * Looks up time zones in ICU's database by name or by fixed offset from GMT, works out which zone
 * the process runs in, and answers offset, daylight-saving and abbreviation questions for a date.
 * Names pass through icuZoneNamed, which filters out zones ICU does not know, before a zone object
 * is built around the result. The system zone is cached in one mutex-guarded state together with
 * the TZ value it was read for, and an explicitly set default takes precedence over it. A separate
 * mutex in the zone object serialises date queries on its ICU zone.
 */
#include "Foundation/NSTimeZone.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Foundation/NSString.h"

struct NSTimeZone::Impl {
    std::string name;
    std::mutex mutex;  // around the ICU object: only its const methods are used, but cheaply safe
    // Not null in a finished zone: both places that build an Impl check the ICU zone first, and
    // offsetsAt dereferences it unchecked.
    std::unique_ptr<icu::TimeZone> zone;
};

namespace {

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

constexpr double kMillis = 1000.0;
// ICU calendars place instants within about +/-5.8 million years; stay well inside.
constexpr double kLargestMillis = 1.8e17;

// Moves the origin from 2001 to 1970 and scales to milliseconds: reference time 0 becomes
// 978307200000. The result may be NaN or infinite, so offsetsAt checks it before ICU sees it.
UDate udateOf(const NSDate& date) {
    return (date.timeIntervalSinceReferenceDate() + NSTimeIntervalSince1970) * kMillis;
}

// The ICU zone of a name, or nothing when the database does not know it.
std::unique_ptr<icu::TimeZone> icuZoneNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone) return nullptr;
    // ICU answers an unknown name with a placeholder zone rather than null, so the ID it reports
    // has to be compared with the unknown-zone ID.
    icu::UnicodeString got;
    zone->getID(got);
    if (got == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
    return zone;
}

std::shared_ptr<NSTimeZone> makeZone(std::string_view name) {
    auto zone = icuZoneNamed(name);
    if (!zone) return nullptr;
    // A custom offset ("GMT+1", "GMT+01:00") gets the same name as timeZoneForSecondsFromGMT gives.
    icu::UnicodeString id, canonical;
    zone->getID(id);
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(id, canonical, isSystem, status);
    // "GMT+5:30" has a raw offset of 19800000 ms, so it becomes the zone for 19800 seconds, named
    // "GMT+0530". An offset beyond the 18-hour limit there yields null. That method builds
    // non-zero offsets through icuZoneNamed, not makeZone, otherwise the two would call each other
    // without end.
    if (U_SUCCESS(status) && !isSystem) return NSTimeZone::timeZoneForSecondsFromGMT(zone->getRawOffset() / 1000);
    auto impl = std::make_unique<NSTimeZone::Impl>();
    impl->name = toUTF8(id);
    impl->zone = std::move(zone);
    return std::make_shared<NSTimeZone>(std::move(impl));
}

// The zone name in a zone file's path: what follows ".../zoneinfo/" (without the "posix/" or
// "right/" sub-trees), following symbolic links until a path under a zoneinfo folder appears.
std::optional<std::string> zoneNameFromPath(std::string path) {
    // The hop limit ends the search when symbolic links form a cycle.
    for (int hops = 0; hops < 16; ++hops) {
        auto at = path.rfind("zoneinfo/");
        if (at != std::string::npos) {
            std::string name = path.substr(at + 9);
            for (const char* sub : {"posix/", "right/"}) {
                if (name.rfind(sub, 0) == 0) name.erase(0, std::char_traits<char>::length(sub));
            }
            if (!name.empty()) return name;
            return std::nullopt;
        }
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        // A path that is missing or is not a link ends the search, since it gives no further name
        // to follow.
        if (n <= 0) return std::nullopt;
        // readlink does not terminate its result, so the length comes from n.
        std::string next(target, static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: "/etc/localtime" pointing to
        // "../usr/share/zoneinfo/Europe/Paris" becomes "/etc/../usr/share/zoneinfo/Europe/Paris",
        // which gives "Europe/Paris".
        if (next[0] != '/') {
            auto slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    return std::nullopt;
}

std::optional<std::string> zoneNameFromTimezoneFile() {
    std::ifstream in("/etc/timezone");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

// The system zone for a value of TZ (nullptr when unset).
std::shared_ptr<NSTimeZone> systemZoneFor(const char* tz) {
    // Once TZ is set, even to an empty string, the files under /etc are not consulted; a value
    // that names no zone gives GMT. A leading ':' is dropped, and an absolute path is reduced to
    // the zone name it contains.
    if (tz) {
        std::string value(tz);
        if (!value.empty() && value[0] == ':') value.erase(0, 1);
        if (!value.empty() && value[0] == '/') {
            if (auto name = zoneNameFromPath(value)) {
                if (auto zone = makeZone(*name)) return zone;
            }
        } else if (auto zone = makeZone(value)) {
            return zone;
        }
        return NSTimeZone::timeZoneForSecondsFromGMT(0);
    }
    if (auto name = zoneNameFromPath("/etc/localtime")) {
        if (auto zone = makeZone(*name)) return zone;
    }
    if (auto name = zoneNameFromTimezoneFile()) {
        if (auto zone = makeZone(*name)) return zone;
    }
    return NSTimeZone::timeZoneForSecondsFromGMT(0);
}

// Process-wide cache and default. The mutex is not recursive, so code running under it must not
// call systemTimeZone, defaultTimeZone or the setters.
struct ZoneState {
    std::mutex mutex;
    std::shared_ptr<NSTimeZone> system;
    std::optional<std::string> systemKey;  // the TZ value the system zone was read for
    // Tells "read while TZ was unset" from "not read yet"; systemKey is empty in both cases.
    bool systemKeyUnset = false;
    std::shared_ptr<NSTimeZone> defaultZone;
};

ZoneState& zoneState() {
    static ZoneState state;
    return state;
}

}  // namespace

// name_ is copied from impl_, not from the moved-from parameter, so impl_ has to be declared
// before name_ in the class. The argument must not be null.
NSTimeZone::NSTimeZone(std::unique_ptr<Impl> impl) : impl_(std::move(impl)), name_(impl_->name) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
NSTimeZone::~NSTimeZone() = default;

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneWithName(std::string_view name) { return makeZone(name); }

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(long seconds) {
    constexpr long kLimit = 18 * 3600;
    // Checked before labs and the formatting, so the magnitude cannot overflow and the hours fit
    // in two digits. Exactly 18 hours either way is accepted.
    if (seconds < -kLimit || seconds > kLimit) return nullptr;
    if (seconds == 0) {
        // Never destroyed: worker threads may still use it while the process runs its exit handlers.
        static const auto& gmt = *new std::shared_ptr<NSTimeZone>(makeZone("GMT"));
        return gmt;
    }
    long magnitude = std::labs(seconds);
    char name[32];
    // Whole minutes give the short form: -12600 becomes "GMT-0330". Otherwise the seconds are
    // added: 3661 becomes "GMT+010101".
    if (magnitude % 60 == 0) {
        std::snprintf(name, sizeof name, "GMT%c%02ld%02ld", seconds < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60);
    } else {
        std::snprintf(name, sizeof name, "GMT%c%02ld%02ld%02ld", seconds < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
    }
    auto zone = icuZoneNamed(name);
    if (!zone) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Keeps the formatted name instead of ICU's own spelling of the ID, so zones with the same
    // offset compare equal by name.
    impl->name = name;
    impl->zone = std::move(zone);
    return std::make_shared<NSTimeZone>(std::move(impl));
}

std::shared_ptr<NSTimeZone> NSTimeZone::systemTimeZone() {
    auto& state = zoneState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const char* tz = std::getenv("TZ");
    // The cache holds while TZ has the value it was read for. A changed /etc/localtime goes
    // unnoticed until resetSystemTimeZone is called or TZ changes.
    bool fresh = state.system && (tz ? (state.systemKey && *state.systemKey == tz) : state.systemKeyUnset);
    if (!fresh) {
        // Runs with the state mutex held, which works because systemZoneFor does not touch the
        // state itself.
        state.system = systemZoneFor(tz);
        state.systemKeyUnset = tz == nullptr;
        state.systemKey = tz ? std::optional<std::string>(tz) : std::nullopt;
    }
    return state.system;
}

// Forgets the cached system zone so the next systemTimeZone call reads it again; a default set by
// setDefaultTimeZone stays.
void NSTimeZone::resetSystemTimeZone() {
    auto& state = zoneState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.system = nullptr;
    state.systemKey.reset();
    state.systemKeyUnset = false;
}

std::shared_ptr<NSTimeZone> NSTimeZone::defaultTimeZone() {
    {
        auto& state = zoneState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.defaultZone) return state.defaultZone;
    }
    // Called after the block above has released the mutex, because systemTimeZone locks the same
    // one.
    return systemTimeZone();
}

std::shared_ptr<NSTimeZone> NSTimeZone::localTimeZone() { return defaultTimeZone(); }

// Passing null removes the override, and defaultTimeZone follows the system zone again.
void NSTimeZone::setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone) {
    auto& state = zoneState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.defaultZone = std::move(zone);
}

std::shared_ptr<NSString> NSTimeZone::name() const { return NSString::stringWithText(name_); }

long NSTimeZone::secondsFromGMT() const {
    return secondsFromGMTForDate(NSDate(NSDate::timeIntervalSinceReferenceDateNow()));
}

namespace {

// Raw and daylight-saving offsets in milliseconds; zeros for a date ICU cannot place.
std::pair<int32_t, int32_t> offsetsAt(NSTimeZone::Impl& impl, const NSDate& date) {
    UDate when = udateOf(date);
    if (!std::isfinite(when) || std::fabs(when) > kLargestMillis) return {0, 0};
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard<std::mutex> lock(impl.mutex);
    // The false argument says that the instant is in UTC, not local wall time.
    impl.zone->getOffset(when, false, raw, dst, status);
    if (U_FAILURE(status)) return {0, 0};
    return {raw, dst};
}

}  // namespace

long NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
    auto [raw, dst] = offsetsAt(*impl_, date);
    // Adds both parts before scaling: raw 3600000 and daylight 3600000 give 7200 seconds.
    return static_cast<long>((static_cast<int64_t>(raw) + dst) / 1000);
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate& date) const { return offsetsAt(*impl_, date).second != 0; }

NSTimeInterval NSTimeZone::daylightSavingTimeOffsetForDate(const NSDate& date) const {
    return offsetsAt(*impl_, date).second / kMillis;
}

std::shared_ptr<NSString> NSTimeZone::abbreviation() const {
    return abbreviationForDate(NSDate(NSDate::timeIntervalSinceReferenceDateNow()));
}

std::shared_ptr<NSString> NSTimeZone::abbreviationForDate(const NSDate& date) const {
    // Asked before the lock below is taken, since offsetsAt locks the same non-recursive mutex.
    bool daylight = isDaylightSavingTimeForDate(date);
    icu::UnicodeString out;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->zone->getDisplayName(daylight, icu::TimeZone::SHORT, icu::Locale("en_US"), out);
    }
    return NSString::stringWithText(toUTF8(out));
}

std::shared_ptr<NSString> NSTimeZone::description() const {
    // One instant serves both the abbreviation and the offset, so the two cannot fall on different
    // sides of a daylight-saving change.
    NSDate now(NSDate::timeIntervalSinceReferenceDateNow());
    return NSString::stringWithText(name_ + " (" + abbreviationForDate(now)->text() + ") offset " +
                                    std::to_string(secondsFromGMTForDate(now)));
}

// Zones are equal when their names are; rules and offsets are not compared, and hash uses the same
// name.
bool NSTimeZone::equals(const NSObject& other) const {
    auto* zone = dynamic_cast<const NSTimeZone*>(&other);
    return zone && zone->name_ == name_;
}

std::size_t NSTimeZone::hash() const { return std::hash<std::string>()(name_); }
