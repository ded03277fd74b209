// Dates in text. The grammar, on the detector's tokens:
//
//   detection := date [","] [connector] times | times [("on" | ",")] date | date | times
//   date      := relative word ("today", "tomorrow" and the current locale's words for them)
//              | yyyy-MM-dd | three numbers in the order of the locale's short date style,
//                separated by one of ". / -" | day ["st"...] ["."] ["of"] month [[","] year]
//              | month day ["st"...] [[","] year]
//   times     := time [("-" | "–" | "to" | "until") time] [zone]
//   time      := H:mm[:ss] [am|pm] | H am|pm
//   zone      := GMT/UTC with an optional offset | a common abbreviation | a database name
//
// Month names are the current locale's and English ones, full and abbreviated. A date without a
// time is noon of that day; a time without a date is today; a missing year is this year. Days are
// judged by NSDate's clock in the default time zone, or in the written zone.
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "NSDataDetectorText.h"

namespace NSDataDetectorText {

namespace {

// What the current locale contributes to the grammar.
struct LocaleWords {
    // The first entry for a name wins, because addLocale uses emplace and English is added before
    // the current locale.
    std::map<std::string, int> months;                      // folded name -> 1..12
    std::vector<std::vector<std::string>> today, tomorrow;  // phrases as folded words
    char order[3] = {'M', 'd', 'y'};                        // numeric date order
};

// Splits with the same Text class as the text being searched, so that both sides are folded alike
// and can be compared word by word. Blanks and punctuation are left out; a null phrase gives no
// words.
std::vector<std::string> foldedWords(const std::shared_ptr<NSString>& phrase) {
    std::vector<std::string> words;
    if (!phrase) return words;
    Text text(phrase->utf16());
    for (const Token& t : text.tokens())
        if (t.kind == Kind::Word || t.kind == Kind::Number) words.push_back(t.folded);
    return words;
}

// Adds to what is already there, so it can be called for several locales in turn.
void addLocale(LocaleWords& words, const std::shared_ptr<NSLocale>& locale) {
    auto gmt = NSTimeZone::timeZoneWithName("GMT");
    auto names = std::make_shared<NSDateFormatter>();
    names->setLocale(locale);
    names->setTimeZone(gmt);
    // Some languages inflect a month's name beside a day, so the stand-alone forms (LLLL, LLL) are
    // gathered along with the forms used in dates.
    for (const char* pattern : {"MMMM", "MMM", "LLLL", "LLL"}) {
        names->setDateFormat(pattern);
        for (int month = 1; month <= 12; ++month) {
            // The 15th of each month of 2001, at noon GMT.
            const double day = ((month - 1) * 30.5 + 14) * 86400 + 43200;
            // The day only has to fall well inside the month. January gives offset 14 days and a
            // half, the 15th at noon; December gives 349.5 days and a half, which is 17 December.
            auto name = foldedWords(names->stringFromDate(NSDate::dateWithTimeIntervalSinceReferenceDate(day)));
            // Names of several words are left out because month() looks up a single token, and
            // one-byte names because a lone letter or digit would match far too much text.
            if (name.size() == 1 && name[0].size() > 1) words.months.emplace(name[0], month);
        }
    }
    // The locale's words for today and tomorrow, as its relative formatting writes them.
    auto relative = std::make_shared<NSDateFormatter>();
    relative->setLocale(locale);
    relative->setDateStyle(NSDateFormatterStyle::NSDateFormatterMediumStyle);
    relative->setDoesRelativeDateFormatting(true);
    auto calendar = NSCalendar::currentCalendar();
    auto midnight = calendar->startOfDayForDate(NSDate::date());
    // Noon of today and noon of tomorrow, counted from midnight. Half a day of slack on either
    // side keeps the right day even when the clocks change by an hour.
    for (auto [offset, list] : {std::pair{12.0 * 3600, &words.today}, std::pair{36.0 * 3600, &words.tomorrow}}) {
        auto phrase = foldedWords(relative->stringFromDate(midnight->dateByAddingTimeInterval(offset)));
        // A locale without such words writes the date itself, which has digits.
        bool plain = !phrase.empty() && std::none_of(phrase.begin(), phrase.end(), [](const std::string& w) {
            return w.find_first_of("0123456789") != std::string::npos;
        });
        // An empty phrase must not get in: phrase() would match it at every token without reading
        // anything.
        if (plain && std::find(list->begin(), list->end(), phrase) == list->end()) list->push_back(phrase);
    }
}

// Returns a copy, so the caller can use the words without holding the lock.
LocaleWords localeWords() {
    static std::mutex mutex;
    static std::map<std::string, std::pair<double, LocaleWords>> cache;  // by locale, with the day
    auto locale = NSLocale::currentLocale();
    auto calendar = NSCalendar::currentCalendar();
    // The start of the day serves as a stamp: an entry made on an earlier day no longer matches
    // and is built again.
    const double day = calendar->startOfDayForDate(NSDate::date())->timeIntervalSinceReferenceDate();
    // The time zone is part of the key because it decides where the day starts.
    const std::string key = locale->identifierText() + "|" + NSTimeZone::defaultTimeZone()->nameText();
    // Held during the building too, so threads that need the same entry wait for it instead of
    // each making their own.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(key);
    if (found != cache.end() && found->second.first == day) return found->second.second;

    LocaleWords words;
    words.today.push_back({"today"});
    words.tomorrow.push_back({"tomorrow"});
    addLocale(words, NSLocale::localeWithLocaleIdentifier("en_US"));
    // English words are in already, so an English locale adds nothing but its numeric order below.
    if (locale->languageCode()->text() != "en") addLocale(words, locale);
    auto shortStyle = std::make_shared<NSDateFormatter>();
    shortStyle->setLocale(locale);
    shortStyle->setDateStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
    std::string order;
    bool quoted = false;
    const std::string pattern = shortStyle->dateFormat()->text();
    for (char c : pattern) {
        // Letters between apostrophes are literal text, not fields. A doubled apostrophe switches
        // twice and leaves the state as it was.
        if (c == '\'') quoted = !quoted;
        // Takes the first appearance of each field letter: "dd.MM.yyyy" gives "dMy".
        if (!quoted && (c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
    }
    // If one of the three letters is missing, the order stays at month, day, year. The array holds
    // exactly three characters, without a closing zero.
    if (order.size() == 3) std::copy(order.begin(), order.end(), words.order);
    cache[key] = {day, words};
    return words;
}

struct Day {
    // -1 stands for a part that was not written; findDates fills in the year. Values are as read,
    // and their ranges are checked there as well.
    int year = -1, month = -1, day = -1;
    int relative = -1;  // 0 today, 1 tomorrow
};

// The hour is kept as written, with am or pm beside it; hourOf turns the two into an hour from 0
// to 23.
struct Clock {
    int hour = 0, minute = 0, second = 0;
    int meridiem = 0;  // 0 none, 1 am, 2 pm
};

struct Times {
    Clock start;
    std::optional<Clock> end;
    // Null when the text names no zone.
    std::shared_ptr<NSTimeZone> zone;
};

template <typename T>
using Parsed = std::optional<std::pair<T, std::size_t>>;  // value and the token after it

// The month has to be from 1 to 12, as it indexes the table. By the leap rule 2000 has 29 days in
// February and 1900 has 28.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads the grammar from a given token onwards. Methods that return an optional give the value and
// the index of the token after it, or nothing. Those that return a plain index give back their
// starting index when an optional piece is absent, or, like connector, the place to go on from.
// Nothing is changed in the scanner, so a failed attempt needs no undoing.
class DateScanner {
public:
    // Keeps a reference to the text, which has to outlive the scanner; the words are its own copy.
    DateScanner(const Text& text, LocaleWords words) : t_(text), words_(std::move(words)) {}

    std::optional<std::pair<Day, std::size_t>> phrase(std::size_t i, const std::vector<std::vector<std::string>>& list,
                                                      int relative) const {
        for (const auto& words : list) {
            std::size_t j = i;
            bool ok = true;
            for (std::size_t w = 0; w < words.size() && ok; ++w) {
                // Steps over the blank between two words. A phrase of two words such as "i morgen"
                // therefore takes three tokens and returns i + 3.
                if (w > 0) ok = t_.isBlank(j++);
                // The bounds test has to come before t_[j], since a phrase may run past the end of
                // the text.
                ok = ok && j < t_.size() && t_[j].kind != Kind::Space && t_[j].folded == words[w];
                ++j;
            }
            if (ok) return std::pair{Day{-1, -1, -1, relative}, j};
        }
        return std::nullopt;
    }

    // 0 means no month, so callers can test and store the result in one condition.
    int month(std::size_t i) const {
        if (!t_.is(i, Kind::Word)) return 0;
        auto found = words_.months.find(t_[i].folded);
        return found == words_.months.end() ? 0 : found->second;
    }

    // "st", "nd", "rd", "th" written onto a day number.
    std::size_t ordinal(std::size_t i) const {
        if (t_.is(i, Kind::Word) &&
            (t_[i].folded == "st" || t_[i].folded == "nd" || t_[i].folded == "rd" || t_[i].folded == "th"))
            return i + 1;
        return i;
    }

    // [","] year of four digits, when one follows.
    std::size_t year(std::size_t i, Day& day) const {
        std::size_t j = t_.isPunct(i, ",") ? i + 1 : i;
        // Four digits with a colon after them are not taken as a year. On failure the index before
        // the comma is returned, so the comma stays for the caller to judge.
        if (!t_.isBlank(j) || !t_.isNumber(j + 1, 4, 4) || t_.isPunct(j + 2, ":")) return i;
        day.year = t_.number(j + 1);
        return j + 2;
    }

    // The forms are tried from the most to the least distinctive, and the first that fits wins.
    // Only the shape is checked here; findDates throws out a 31 February.
    Parsed<Day> date(std::size_t i) const {
        if (auto today = phrase(i, words_.today, 0)) return today;
        if (auto tomorrow = phrase(i, words_.tomorrow, 1)) return tomorrow;
        // Comes before the locale's own order, so 2015-03-07 is year, month, day everywhere.
        if (t_.isNumber(i, 4, 4) && t_.isPunct(i + 1, "-") && t_.isNumber(i + 2, 1, 2) && t_.isPunct(i + 3, "-") &&
            t_.isNumber(i + 4, 1, 2))
            return std::pair{Day{t_.number(i), t_.number(i + 2), t_.number(i + 4)}, i + 5};
        // Both separators have to be the same character, so 7.3/2015 is not read as a date.
        if (t_.isNumber(i, 1, 4) && t_.isPunct(i + 1, "./-") && t_.isNumber(i + 2, 1, 4) && t_.is(i + 3, Kind::Punct) &&
            t_[i + 3].folded == t_[i + 1].folded && t_.isNumber(i + 4, 1, 4)) {
            Day day;
            for (int field = 0; field < 3; ++field) {
                // The three numbers are at i, i + 2 and i + 4, with separators between them. In
                // the order "dMy", 07.03.15 gives day 7, month 3 and year 2015.
                const std::size_t k = i + 2 * static_cast<std::size_t>(field);
                const std::size_t digits = t_[k].folded.size();
                switch (words_.order[field]) {
                    case 'y':
                        // A number of the wrong length for its field ends the attempt for the
                        // whole date; the forms with month names are not tried after that.
                        if (digits != 2 && digits != 4) return std::nullopt;
                        // Two digits always mean 2000 to 2099, so 99 becomes 2099.
                        day.year = t_.number(k) + (digits == 2 ? 2000 : 0);
                        break;
                    case 'M':
                        if (digits > 2) return std::nullopt;
                        day.month = t_.number(k);
                        break;
                    // Only 'd' is left, because the order holds just the letters d, M and y.
                    default:
                        if (digits > 2) return std::nullopt;
                        day.day = t_.number(k);
                }
            }
            return std::pair{day, i + 5};
        }
        if (t_.isNumber(i, 1, 2)) {  // 7th of March 2015, 7. mars
            std::size_t j = ordinal(i + 1);
            // For "7. mars" j goes over the full stop and the blank to the month, and the date
            // ends after it when no year follows.
            if (t_.isPunct(j, ".")) ++j;
            j = t_.skipBlank(j);
            if (t_.isWord(j, "of") && t_.isBlank(j + 1)) j += 2;
            if (int m = month(j)) {
                Day day{-1, m, t_.number(i)};
                j = t_.isPunct(j + 1, ".") ? j + 2 : j + 1;
                // year() writes into day while the arguments are evaluated. The pair's constructor
                // takes day by reference and copies it afterwards, so the copy has the year.
                return std::pair{day, year(j, day)};
            }
        }
        if (int m = month(i)) {  // March 7th, 2015
            std::size_t j = t_.isPunct(i + 1, ".") ? i + 2 : i + 1;
            // A month's name without a day number is no date, which keeps ordinary words such as
            // "may" and "march" out.
            if (t_.isBlank(j) && t_.isNumber(j + 1, 1, 2)) {
                Day day{-1, m, t_.number(j + 1)};
                return std::pair{day, year(ordinal(j + 2), day)};
            }
        }
        return std::nullopt;
    }

    // am, pm, a.m., p.m.
    std::size_t meridiem(std::size_t i, Clock& clock) const {
        // Sets clock.meridiem only on a match; time() uses that field to tell whether anything was
        // read.
        if (t_.isWord(i, "am") || t_.isWord(i, "pm")) {
            clock.meridiem = t_[i].folded == "am" ? 1 : 2;
            return i + 1;
        }
        // The dotted form needs its last full stop as well, and takes it even where it also closes
        // the sentence.
        if ((t_.isWord(i, "a") || t_.isWord(i, "p")) && t_.isPunct(i + 1, ".") && t_.isWord(i + 2, "m") &&
            t_.isPunct(i + 3, ".")) {
            clock.meridiem = t_[i].folded == "a" ? 1 : 2;
            return i + 4;
        }
        return i;
    }

    Parsed<Clock> time(std::size_t i) const {
        if (!t_.isNumber(i, 1, 2)) return std::nullopt;
        Clock clock{t_.number(i)};
        std::size_t j = i + 1;
        // Minutes need exactly two digits, so 1:5 is not a time.
        const bool minutes = t_.isPunct(j, ":") && t_.isNumber(j + 1, 2, 2);
        if (minutes) {
            clock.minute = t_.number(j + 1);
            j += 2;
            if (t_.isPunct(j, ":") && t_.isNumber(j + 1, 2, 2)) {
                clock.second = t_.number(j + 1);
                j += 2;
            }
        }
        std::size_t after = meridiem(t_.skipBlank(j), clock);
        // The blank before am or pm belongs to the time only when one of them follows; otherwise
        // the time ends at its last digit.
        if (clock.meridiem) j = after;
        // A lone number such as 7 is too common to be a time.
        if (!minutes && !clock.meridiem) return std::nullopt;
        if (clock.minute > 59 || clock.second > 59) return std::nullopt;
        // With am or pm the hour runs from 1 to 12, without it from 0 to 23, so 13 pm and 24:00
        // are both refused.
        if (clock.meridiem ? (clock.hour < 1 || clock.hour > 12) : clock.hour > 23) return std::nullopt;
        return std::pair{clock, j};
    }

    Parsed<std::shared_ptr<NSTimeZone>> zone(std::size_t i) const {
        if (!t_.is(i, Kind::Word)) return std::nullopt;
        const std::string& word = t_[i].folded;
        if (word == "gmt" || word == "utc" || word == "z") {
            // A small z is an ordinary letter; only the capital stands for GMT.
            if (word == "z" && !t_[i].allUpper) return std::nullopt;
            long seconds = 0;
            std::size_t j = i + 1;
            if (word != "z" && t_.isPunct(j, "+-\u2212") && t_.is(j + 1, Kind::Number)) {
                // The hyphen and the true minus sign both count as negative.
                const int sign = t_[j].folded == "+" ? 1 : -1;
                const std::string& digits = t_[j + 1].folded;
                long hours = 0, mins = 0;
                // One or two digits are hours, with minutes after a colon if there are any; four
                // digits are hours and minutes together, as in +0530. Other lengths give no zone
                // at all.
                if (digits.size() <= 2) {
                    hours = std::stol(digits);
                    if (t_.isPunct(j + 2, ":") && t_.isNumber(j + 3, 2, 2)) {
                        mins = t_.number(j + 3);
                        // Accounts for the colon and minutes; the sign and hours are added below.
                        // For GMT+5:30 the two steps end at i + 5, with 5 * 3600 + 30 * 60 = 19800
                        // seconds.
                        j += 2;
                    }
                } else if (digits.size() == 4) {
                    hours = std::stol(digits.substr(0, 2));
                    mins = std::stol(digits.substr(2));
                } else {
                    return std::nullopt;
                }
                if (hours > 18 || mins > 59) return std::nullopt;
                seconds = sign * (hours * 3600 + mins * 60);
                j += 2;
            }
            // A written offset of zero gives the plain named zone, the same as no offset.
            auto zone = seconds == 0 ? NSTimeZone::timeZoneWithName(word == "utc" ? "UTC" : "GMT")
                                     : NSTimeZone::timeZoneForSecondsFromGMT(seconds);
            if (zone) return std::pair{zone, j};
            return std::nullopt;
        }
        // A word in capitals has to be in the table. It is not tried as a database name after
        // that.
        if (t_[i].allUpper) {
            // Common abbreviations, each standing for a zone that keeps it for its summer or
            // winter time.
            static const std::map<std::string, const char*> abbreviations = {
                {"cet", "Europe/Paris"},       {"cest", "Europe/Paris"},       {"eet", "Europe/Helsinki"},
                {"eest", "Europe/Helsinki"},   {"wet", "Europe/Lisbon"},       {"west", "Europe/Lisbon"},
                {"bst", "Europe/London"},      {"est", "America/New_York"},    {"edt", "America/New_York"},
                {"cst", "America/Chicago"},    {"cdt", "America/Chicago"},     {"mst", "America/Denver"},
                {"mdt", "America/Denver"},     {"pst", "America/Los_Angeles"}, {"pdt", "America/Los_Angeles"},
                {"akst", "America/Anchorage"}, {"hst", "Pacific/Honolulu"},    {"jst", "Asia/Tokyo"},
                {"ist", "Asia/Kolkata"},       {"msk", "Europe/Moscow"},       {"aest", "Australia/Sydney"},
                {"aedt", "Australia/Sydney"},
            };
            auto found = abbreviations.find(word);
            if (found != abbreviations.end()) return std::pair{NSTimeZone::timeZoneWithName(found->second), i + 1};
            return std::nullopt;
        }
        // A database name: Europe/Oslo, America/Port_of_Spain.
        if (!t_[i].capitalised || !t_.isPunct(i + 1, "/") || !t_.is(i + 2, Kind::Word)) return std::nullopt;
        // For America/Port_of_Spain this is the token after Port; the loop then adds two tokens
        // each for "_of" and "_Spain".
        std::size_t j = i + 3;
        while (t_.isPunct(j, "_-/") && t_.is(j + 1, Kind::Word)) j += 2;
        const NSRange r = t_.range(i, j);
        // The name is cut from the text as written, because the folded tokens no longer have the
        // spelling the zone database uses.
        const std::u16string name = t_.units().substr(r.location, r.length);
        if (auto zone = NSTimeZone::timeZoneWithName(NSString::stringWithCharacters(name.data(), name.size())->text()))
            return std::pair{zone, j};
        return std::nullopt;
    }

    Parsed<Times> times(std::size_t i) const {
        auto first = time(i);
        if (!first) return std::nullopt;
        Times times{first->first, std::nullopt, nullptr};
        std::size_t j = first->second;
        std::size_t k = t_.skipBlank(j);
        if (t_.isPunct(k, "-\u2013\u2014") || t_.isWord(k, "to") || t_.isWord(k, "until") || t_.isWord(k, "till")) {
            // j moves only when a second time follows, so in "9:00 to the station" the result ends
            // after 9:00.
            if (auto second = time(t_.skipBlank(k + 1))) {
                times.end = second->first;
                j = second->second;
                // "2:00 - 4:00 pm": the first time takes the second's half of the day when it
                // comes before it that way.
                if (!times.start.meridiem && times.end->meridiem == 2 && times.start.hour < 12 &&
                    times.start.hour <= (times.end->hour % 12))
                    times.start.meridiem = 2;
            }
        }
        // this-> is needed because the variable being declared hides the method of the same name.
        if (auto zone = this->zone(t_.skipBlank(j))) {
            times.zone = zone->first;
            j = zone->second;
        }
        return std::pair{times, j};
    }

    // "at", "kl.", "um", "@" between a date and its time.
    std::size_t connector(std::size_t i) const {
        std::size_t j = t_.isPunct(i, ",") ? i + 1 : i;
        j = t_.skipBlank(j);
        if ((t_.isWord(j, "at") || t_.isWord(j, "kl") || t_.isWord(j, "klokken") || t_.isWord(j, "um") ||
             t_.isPunct(j, "@"))) {
            std::size_t k = t_.isPunct(j + 1, ".") ? j + 2 : j + 1;
            // A connector counts only with a blank after it. Otherwise the index of the word
            // itself is returned, and since times() wants a number there, the date stands alone.
            if (t_.isBlank(k)) return k + 1;
        }
        return j;
    }

    // Tries a date with an optional time first, then a time with an optional date. Each piece has
    // to end cleanly, so that part of a longer word or number is not reported.
    std::optional<std::tuple<Day, std::optional<Times>, std::size_t>> detection(std::size_t i) const {
        if (auto day = date(i)) {
            std::size_t end = day->second;
            // A comma is let through here because a time may follow it; without a time the
            // stricter test below decides.
            if (!t_.endsCleanly(end) && !t_.isPunct(end, ",")) return std::nullopt;
            // When the time does not fit or ends badly, the date alone can still be a result.
            if (auto when = times(connector(end)); when && t_.endsCleanly(when->second))
                return std::tuple{day->first, when->first, when->second};
            if (!t_.endsCleanly(end)) return std::nullopt;
            return std::tuple{day->first, std::nullopt, end};
        }
        if (auto when = times(i)) {
            std::size_t end = when->second;
            std::size_t j = t_.skipBlank(t_.isPunct(end, ",") ? end + 1 : end);
            if (t_.isWord(j, "on") && t_.isBlank(j + 1)) j += 2;
            // Something has to separate the time from the date: if j has not moved, the date would
            // be glued to the time.
            if (j != end)
                if (auto day = date(j); day && t_.endsCleanly(day->second))
                    return std::tuple{day->first, when->first, day->second};
            if (!t_.endsCleanly(end)) return std::nullopt;
            // A time by itself means today, hence relative 0.
            return std::tuple{Day{-1, -1, -1, 0}, when->first, end};
        }
        return std::nullopt;
    }

private:
    const Text& t_;
    LocaleWords words_;
};

int hourOf(const Clock& clock) {
    if (clock.meridiem == 0) return clock.hour;
    // The remainder turns 12 into 0 before the half day is added: 12 am is 0, 12 pm is 12 and 3 pm
    // is 15.
    return clock.hour % 12 + (clock.meridiem == 2 ? 12 : 0);
}

}  // namespace

// Reads a detection at each token where one may start, fills in what was not written and turns it
// into a date with a duration. It does not skip past a detection, so a shorter one inside it may
// be added too; matchesInString keeps the one that starts first.
std::vector<Candidate> findDates(const Text& text) {
    std::vector<Candidate> found;
    DateScanner scanner(text, localeWords());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i].kind == Kind::Space || (text[i].kind == Kind::Punct) || !text.startsCleanly(i)) continue;
        auto detection = scanner.detection(i);
        if (!detection) continue;
        // These are copies, so the missing parts of day can be filled in below.
        auto [day, times, end] = *detection;
        auto zone = times ? times->zone : nullptr;
        auto calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
        calendar->setTimeZone(zone);
        auto components = std::make_shared<NSDateComponents>();
        // Today's date is taken in the calendar's zone, which has been set by now, so "today 9:00
        // JST" means the day it is in Tokyo.
        if (day.relative >= 0 || day.year < 0) {
            auto now =
                calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, NSDate::date());
            if (!now) continue;
            day.year = static_cast<int>(now->year());
            if (day.relative >= 0) {
                // The calendar rolls the day after the month's last over into the next month.
                day.month = static_cast<int>(now->month());
                day.day = static_cast<int>(now->day()) + day.relative;
            }
        }
        // Relative days skip this check, as tomorrow on the 31st is day 32 until the calendar
        // rolls it over. The month is tested before daysInMonth uses it as an index, and the year
        // is already known, which 29 February needs.
        if (day.relative < 0 &&
            (day.month < 1 || day.month > 12 || day.day < 1 || day.day > daysInMonth(day.year, day.month)))
            continue;
        components->setYear(day.year);
        components->setMonth(day.month);
        components->setDay(day.day);
        components->setHour(times ? hourOf(times->start) : 12);
        components->setMinute(times ? times->start.minute : 0);
        components->setSecond(times ? times->start.second : 0);
        auto date = calendar->dateFromComponents(components);
        if (!date) continue;
        NSTimeInterval duration = 0;
        if (times && times->end) {
            // Reuses the components, so the end falls on the same written day as the start.
            components->setHour(hourOf(*times->end));
            components->setMinute(times->end->minute);
            components->setSecond(times->end->second);
            auto until = calendar->dateFromComponents(components);
            // An end that is not after the start belongs to the next day: 22:00 - 02:00 lasts four
            // hours, 14400 seconds, when no clock change falls in between.
            if (until && until->compare(*date) <= 0) {
                auto nextDay = std::make_shared<NSDateComponents>();
                nextDay->setDay(1);
                // Adds a calendar day and not 86400 seconds, so the written hour holds when the
                // clocks change that night.
                until = calendar->dateByAddingComponents(nextDay, until);
            }
            if (until) duration = until->timeIntervalSinceDate(*date);
        }
        found.push_back(
            {NSTextCheckingResult::dateCheckingResultWithRange(text.range(i, end), date, zone, duration), 1});
    }
    return found;
}

}  // namespace NSDataDetectorText
