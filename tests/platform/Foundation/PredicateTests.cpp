/*
 * Exercises key paths and predicates from format text to result: parsing with arguments, printing
 * back, evaluating, raising errors, walking the parsed tree and filtering arrays. Most tests are
 * tables whose rows go through parse() and are then printed or evaluated against a subject. Record
 * stands in for a stored model object, and its dictionary() form lets the same row run against a
 * dictionary, where a missing key is nil instead of an error. Values are built fresh inside each
 * test, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSArray+Predicate.h"
#include "Foundation/NSComparisonPredicate.h"
#include "Foundation/NSCompoundPredicate.h"
#include "Foundation/NSExpression.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSPredicate.h"
#include "TestSupport/Raises.h"

namespace {

// A model object as the store's objects answer key-value coding: its keys
// give their value (nil when unset), any other key raises.
class Record : public NSObject {
public:
    explicit Record(std::map<std::string, id> values) : values_(std::move(values)) {}
    // A key that is present with a null pointer is known but unset and answers nil; a key absent
    // from the map goes to the base class, which raises. The tests depend on that difference.
    id valueForKey(const std::string& key) override {
        auto found = values_.find(key);
        if (found == values_.end()) return NSObject::valueForKey(key);
        return found->second;
    }
    std::string className() const override { return "Record"; }
    // The same values as a dictionary, with NSNull for nil and nested records
    // turned into dictionaries too.
    std::shared_ptr<NSDictionary> dictionary() const {
        // Recurses through nested records, so a path such as route.booking.reference can be walked
        // on the copy as well. The copy is built anew on each call.
        auto out = NSMutableDictionary::dictionary();
        for (const auto& [key, value] : values_) {
            // A dictionary refuses a nil object, so an unset value is stored as NSNull instead of
            // being left out.
            id stored = value ? value : id(NSNull::null());
            // Replaces the record itself by its dictionary form; without this the copy would still
            // raise for unknown keys further down the path.
            if (auto nested = as<Record>(value)) stored = nested->dictionary();
            out->setObjectForKey(stored, key);
        }
        return out;
    }

private:
    // Holds the known keys. A null pointer as value means that the key exists but is unset.
    std::map<std::string, id> values_;
};

std::shared_ptr<Record> record(std::map<std::string, id> values) { return std::make_shared<Record>(std::move(values)); }

// Hands over the arguments as a pointer and a count, so an empty vector means a format without
// arguments.
std::shared_ptr<NSPredicate> parse(const char* format, const std::vector<NSFormatArg>& args) {
    return NSPredicate::predicateWithFormatArguments(format, args.data(), args.size());
}

// Counts seconds from the reference date, the same number that a printed predicate shows inside
// its CAST.
std::shared_ptr<NSDate> date(double seconds) { return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds); }

}  // namespace

// Key-value coding walks dotted paths through objects and dictionaries, stops
// at nil, and maps collections element by element.
TEST(KeyValueCoding, KeyPathsWalkObjectsDictionariesAndCollections) {
    auto booking = record({{"reference", NSStr("ABC123")}, {"note", nullptr}});
    auto route = record({{"routeRef", NSStr("R1")}, {"booking", booking}});
    auto segment = record({{"route", route}});
    EXPECT_EQ(segment->valueForKeyPath("route.booking.reference")->descriptionText(), "ABC123");
    // A path with a single key gives back the very object that was stored, compared here by
    // pointer.
    EXPECT_EQ(segment->valueForKeyPath("route"), route);
    EXPECT_EQ(segment->valueForKeyPath("route.booking.note"), nullptr);
    // The walk ends at the nil note, so "anything" is never looked up and does not raise.
    EXPECT_EQ(segment->valueForKeyPath("route.booking.note.anything"), nullptr);  // stops at nil
    // Unlike an unset value, a key the record does not know is an error, even in the middle of a
    // walk.
    EXPECT_RAISES(NSUndefinedKeyException, segment->valueForKeyPath("route.bogus"));

    auto asDictionary = segment->dictionary();
    EXPECT_EQ(asDictionary->valueForKeyPath("route.booking.reference")->descriptionText(), "ABC123");
    // The dictionary answers nil for "missing", so the same kind of path that raises on a record
    // ends quietly here.
    EXPECT_EQ(asDictionary->valueForKeyPath("route.missing.reference"), nullptr);

    auto other = record({{"route", nullptr}});
    // Mixes a record, a record whose route is unset and a dictionary, to show that mapping works
    // across kinds of element.
    auto array = NSArr({segment, other, asDictionary});
    auto routes = as<NSArray>(array->valueForKey("route"));
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->objectAtIndex(0), route);
    // The unset route becomes NSNull rather than being skipped, which keeps the results at the
    // same positions as their elements.
    EXPECT_EQ(routes->objectAtIndex(1), NSNull::null());
    // The whole path is mapped over the array, giving one routeRef for the record and one for the
    // dictionary.
    auto routeRefs = as<NSArray>(NSArr({segment, asDictionary})->valueForKeyPath("route.routeRef"));
    ASSERT_TRUE(routeRefs && routeRefs->count() == 2);
    EXPECT_EQ(routeRefs->objectAtIndex(0)->descriptionText(), "R1");
    EXPECT_EQ(routeRefs->objectAtIndex(1)->descriptionText(), "R1");
    // NSNull on the way (a JSON null) ends the walk like nil; at the end it is the value.
    auto withNull = NSDictionary::dictionaryWithPairs({{NSStr("route"), NSNull::null()}});
    // NSNull is not asked for "routeRef"; the walk treats it as nil and gives up there.
    EXPECT_EQ(withNull->valueForKeyPath("route.routeRef"), nullptr);
    EXPECT_EQ(withNull->valueForKeyPath("route"), NSNull::null());

    // The references are "ABC123", "XYZ" and an unset one. They are three different values, so the
    // resulting set still has three members, with NSNull for the unset one.
    auto set =
        NSSet::setWithObjects({booking, record({{"reference", NSStr("XYZ")}}), record({{"reference", nullptr}})});
    auto references = as<NSSet>(set->valueForKey("reference"));
    ASSERT_TRUE(references);
    EXPECT_EQ(references->count(), 3u);
    EXPECT_TRUE(references->containsObject(NSStr("XYZ")));
    EXPECT_TRUE(references->containsObject(NSNull::null()));
}

// Every format the app uses, parsed with its arguments, printed back and
// evaluated against a matching and a non-matching object, each both as a
// model object and as a dictionary (where nil is stored as NSNull).
TEST(Predicate, TheAppsFormatsParsePrintAndEvaluate) {
    // These instances are stored in the records; the arguments further down are built separately
    // from the same numbers.
    auto departure = date(500000000);
    auto synchronized = date(1000);
    auto messageDate = date(2000.5);
    auto timestamp = date(3000);
    // Lies after the match's timestamp of 3000 and before the other record's 4000, so "timestamp <
    // %@" tells the two apart.
    auto later = date(3600);
    auto match = record({
        {"reference", NSStr("ABC123")},
        {"addedAnonymously", NSBool(true)},
        {"synchronizedCoreData", synchronized},
        {"legRef", NSNum(7)},
        {"paxRef", NSNum(2LL)},
        {"checkinAllowed", NSNum(1)},  // an integer that holds YES
        {"text", NSStr("Gate changed")},
        {"flightCode", NSStr("KL1234")},
        {"departureLocalDateTime", departure},
        {"gaCode", NSStr("GA")},
        {"routeRef", NSStr("R1")},
        {"route", record({{"routeRef", NSStr("R1")}, {"booking", record({{"reference", NSStr("ABC123")}})}})},
        {"messageDate", messageDate},
        {"messageTitle", NSStr("Title")},
        {"messageText", NSStr("Text")},
        {"messageType", NSStr("delay")},
        {"pnr", NSStr("ABC123")},
        {"isRead", NSBool(false)},
        {"loggedIn", NSBool(true)},
        {"userName", NSStr("ann")},
        {"airportCode", NSStr("AMS")},
        {"date", departure},
        {"departureDate", departure},
        {"origin", NSStr("AMS")},
        {"destination", NSStr("JFK")},
        {"numberOfSeats", NSNum(2)},
        {"returnDate", nullptr},
        {"isTraveled", NSBool(false)},
        {"timestamp", timestamp},
        {"name", NSStr("BIGipServerPöol")},
    });
    // Several values differ from the match as little as possible: reference and text by case
    // alone, one date by a second and messageDate by half a second. gaCode, messageTitle,
    // airportCode, origin, destination and numberOfSeats are the same in both, so in formats that
    // combine them with other terms it is the other terms that must reject this record.
    auto other = record({
        {"reference", NSStr("abc123")},
        {"addedAnonymously", NSBool(false)},
        {"synchronizedCoreData", nullptr},
        {"legRef", NSNum(8)},
        {"paxRef", NSNum(3)},
        {"checkinAllowed", NSNum(0)},
        {"text", NSStr("gate changed")},
        {"flightCode", NSStr("KL1235")},
        {"departureLocalDateTime", date(500000001)},
        {"gaCode", NSStr("GA")},
        {"routeRef", NSStr("R2")},
        {"route", nullptr},
        {"messageDate", date(2000)},
        {"messageTitle", NSStr("Title")},
        {"messageText", NSStr("Other")},
        {"messageType", NSStr("gate")},
        {"pnr", NSStr("XYZ789")},
        {"isRead", NSBool(true)},
        {"loggedIn", NSBool(false)},
        {"userName", NSStr("bob")},
        {"airportCode", NSStr("AMS")},
        {"date", date(0)},
        {"departureDate", date(0)},
        {"origin", NSStr("AMS")},
        {"destination", NSStr("JFK")},
        {"numberOfSeats", NSNum(2)},
        {"returnDate", departure},
        {"isTraveled", NSBool(true)},
        {"timestamp", date(4000)},
        {"name", NSStr("session")},
    });

    // Arguments are distinct instances from the stored values, so equality is by value.
    auto abc = NSStr("ABC123");
    auto departureArg = date(500000000);
    auto messageDateArg = date(2000.5);
    // A double against the stored integer 7: it must compare equal by value and print as "7",
    // without a fraction.
    auto seven = NSNum(7.0);
    auto two = NSNumber::numberWithUnsignedInt(2);
    auto title = NSStr("Title"), text = NSStr("Text"), delay = NSStr("delay");
    auto kl = NSStr("KL1234"), ga = NSStr("GA"), r1 = NSStr("R1"), ann = NSStr("ann"), ams = NSStr("AMS");
    auto jfk = NSStr("JFK"), gateChanged = NSStr("Gate changed");
    // 1500 lies just after the stored 1000, for "<", while the second date equals it and so tests
    // the boundary of ">=".
    auto sync = date(1500), thousand = date(1000);
    // Holds an integer and a double. The stored paxRef, a long long 2, has to be found through
    // 2.0, and the list prints as {1, 2}.
    auto oneOrTwo = NSArr({NSNum(1), NSNum(2.0)});

    // One row is a format with its arguments, the text it must print as, and the result for each
    // of the two records.
    struct Case {
        const char* format;
        std::vector<NSFormatArg> args;
        // The normal form: "=" becomes "==", "&&" becomes "AND", YES becomes 1, "=>" becomes ">=",
        // and parentheses that change nothing are dropped.
        const char* printed;
        bool onMatch;
        // Usually false, but not always: "synchronizedCoreData < %@ OR synchronizedCoreData ==
        // nil" holds for the other record too, because its value is unset. The first half alone is
        // false there, since nil is never ordered.
        bool onOther;
    };
    // Some rows work as pairs. CONTAINS[cd] finds "SERVERPOO" in "BIGipServerPöol" because ö is
    // folded to o, while [c] alone does not. In "!(legRef > 7 OR legRef =< 6)" the match has 7,
    // which fails both halves, so the negation is true; the other record has 8, which passes the
    // first half.
    const Case cases[] = {
        {"reference == %@", {abc}, "reference == \"ABC123\"", true, false},
        {"reference = %@", {abc}, "reference == \"ABC123\"", true, false},
        {"addedAnonymously == YES", {}, "addedAnonymously == 1", true, false},
        {"addedAnonymously == NO", {}, "addedAnonymously == 0", false, true},
        {"synchronizedCoreData < %@", {sync}, "synchronizedCoreData < CAST(1500.000000, \"NSDate\")", true, false},
        {"synchronizedCoreData < %@ OR synchronizedCoreData == nil",
         {sync},
         "synchronizedCoreData < CAST(1500.000000, \"NSDate\") OR synchronizedCoreData == nil",
         true,
         true},
        {"legRef == %i", {7}, "legRef == 7", true, false},
        {"paxRef == %i", {2}, "paxRef == 2", true, false},
        {"legRef = %i AND paxRef = %i", {7, 2}, "legRef == 7 AND paxRef == 2", true, false},
        {"checkinAllowed == YES", {}, "checkinAllowed == 1", true, false},
        {"text = %@", {gateChanged}, "text == \"Gate changed\"", true, false},
        {"flightCode == %@ AND departureLocalDateTime == %@",
         {kl, departureArg},
         "flightCode == \"KL1234\" AND departureLocalDateTime == CAST(500000000.000000, \"NSDate\")",
         true,
         false},
        {"legRef == %@", {seven}, "legRef == 7", true, false},
        {"paxRef == %@", {two}, "paxRef == 2", true, false},
        {"gaCode = %@ AND route.routeRef = %@ AND route.booking.reference = %@",
         {ga, r1, abc},
         "gaCode == \"GA\" AND route.routeRef == \"R1\" AND route.booking.reference == \"ABC123\"",
         true,
         false},
        {"messageDate == %@ AND messageTitle == %@ AND messageText == %@",
         {messageDateArg, title, text},
         "messageDate == CAST(2000.500000, \"NSDate\") AND messageTitle == \"Title\" AND messageText == \"Text\"",
         true,
         false},
        {"messageTitle == %@ AND messageType == %@",
         {title, delay},
         "messageTitle == \"Title\" AND messageType == \"delay\"",
         true,
         false},
        {"messageType == %@", {delay}, "messageType == \"delay\"", true, false},
        {"gaCode = %@ AND routeRef = %@ AND pnr = %@",
         {ga, r1, abc},
         "gaCode == \"GA\" AND routeRef == \"R1\" AND pnr == \"ABC123\"",
         true,
         false},
        {"(messageType == %@) AND (messageTitle == %@) AND (messageText == %@) AND (messageDate == %@) AND (pnr == %@)",
         {delay, title, text, messageDateArg, abc},
         "messageType == \"delay\" AND messageTitle == \"Title\" AND messageText == \"Text\" AND messageDate == "
         "CAST(2000.500000, \"NSDate\") AND pnr == \"ABC123\"",
         true,
         false},
        {"isRead == NO", {}, "isRead == 0", true, false},
        {"loggedIn == YES", {}, "loggedIn == 1", true, false},
        {"userName == %@", {ann}, "userName == \"ann\"", true, false},
        {"flightCode == %@ AND pnr = %@", {kl, abc}, "flightCode == \"KL1234\" AND pnr == \"ABC123\"", true, false},
        {"pnr = %@", {abc}, "pnr == \"ABC123\"", true, false},
        {"airportCode == %@ && date == %@",
         {ams, departureArg},
         "airportCode == \"AMS\" AND date == CAST(500000000.000000, \"NSDate\")",
         true,
         false},
        {"flightCode == %@ && departureDate == %@",
         {kl, departureArg},
         "flightCode == \"KL1234\" AND departureDate == CAST(500000000.000000, \"NSDate\")",
         true,
         false},
        {"origin == %@ AND destination == %@ AND numberOfSeats == %i AND departureDate == %@ AND returnDate == %@",
         {ams, jfk, 2, departureArg, nullptr},
         "origin == \"AMS\" AND destination == \"JFK\" AND numberOfSeats == 2 AND departureDate == "
         "CAST(500000000.000000, \"NSDate\") AND returnDate == nil",
         true,
         false},
        {"(isTraveled == NO)", {}, "isTraveled == 0", true, false},
        {"%K = %@", {"reference", abc}, "reference == \"ABC123\"", true, false},
        {"timestamp <= %@", {timestamp}, "timestamp <= CAST(3000.000000, \"NSDate\")", true, false},
        {"name CONTAINS[cd] %@", {"SERVERPOO"}, "name CONTAINS[cd] \"SERVERPOO\"", true, false},
        {"name CONTAINS[c] %@", {"SERVERPOO"}, "name CONTAINS[c] \"SERVERPOO\"", false, false},
        // The same operators and operands in the grammar's other spellings.
        {"reference != %@ || legRef <> 7", {abc}, "reference != \"ABC123\" OR legRef != 7", false, true},
        {"NOT (legRef => 8) and not isRead == yes", {}, "NOT legRef >= 8 AND NOT isRead == 1", true, false},
        {"!(legRef > 7 OR legRef =< 6) AND TRUE == true",
         {},
         "NOT (legRef > 7 OR legRef <= 6) AND 1 == 1",
         true,
         false},
        {"synchronizedCoreData >= %@ AND timestamp < %@",
         {thousand, later},
         "synchronizedCoreData >= CAST(1000.000000, \"NSDate\") AND timestamp < CAST(3600.000000, \"NSDate\")",
         true,
         false},
        {"reference BEGINSWITH 'ABC' AND reference ENDSWITH \"123\" AND reference LIKE 'A?C*3'",
         {},
         "reference BEGINSWITH \"ABC\" AND reference ENDSWITH \"123\" AND reference LIKE \"A?C*3\"",
         true,
         false},
        {"reference BEGINSWITH[c] 'abc' AND reference LIKE[c] '*b?1*'",
         {},
         "reference BEGINSWITH[c] \"abc\" AND reference LIKE[c] \"*b?1*\"",
         true,
         true},
        {"reference MATCHES '[A-Z]{3}[0-9]+' AND paxRef IN %@",
         {oneOrTwo},
         "reference MATCHES \"[A-Z]{3}[0-9]+\" AND paxRef IN {1, 2}",
         true,
         false},
        {"legRef < 7.5 AND legRef > -1e3 AND returnDate = NULL",
         {},
         "legRef < 7.5 AND legRef > -1000 AND returnDate == nil",
         true,
         false},
        {"TRUEPREDICATE AND NOT FALSEPREDICATE", {}, "TRUEPREDICATE AND NOT FALSEPREDICATE", true, true},
    };
    for (const auto& c : cases) {
        // Adds the format to any failure below, since all the rows share the same checks.
        SCOPED_TRACE(c.format);
        auto predicate = parse(c.format, c.args);
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->predicateFormat()->text(), c.printed);
        EXPECT_EQ(predicate->evaluateWithObject(match), c.onMatch);
        // The dictionary form must give the same answer as the record, which also covers unset
        // values stored as NSNull and nested paths.
        EXPECT_EQ(predicate->evaluateWithObject(match->dictionary()), c.onMatch);
        EXPECT_EQ(predicate->evaluateWithObject(other), c.onOther);
        EXPECT_EQ(predicate->evaluateWithObject(other->dictionary()), c.onOther);
        // The printed form reads back as the same predicate (the parser does not
        // read the date casts and collection literals it prints).
        const std::string printed = c.printed;
        if (printed.find("CAST") == std::string::npos && printed.find('{') == std::string::npos) {
            // Parsing without arguments works because the values are now part of the text: "legRef
            // == %i" with 7 has become "legRef == 7". Printing that again must change nothing.
            EXPECT_EQ(parse(c.printed, {})->predicateFormat()->text(), printed);
        }
    }
}

// The formats that compare the evaluated object itself, and the value rules
// of each operator, on single values.
TEST(Predicate, OperatorsFollowTheValueRules) {
    // This record and the next have the same shape and differ in their time, 10 against 5, so IN
    // and "=" have to tell them apart.
    auto booking = record({{"timestamp", date(10)}});
    auto earlier = record({{"timestamp", date(5)}});
    auto dictionary = NSDictionary::dictionaryWithPairs({{NSStr("k"), NSStr("v")}});
    auto members = NSArr({booking, NSStr("x")});
    // Ignoring the NSNull, the minimum is 10 and the maximum 20. The booking's timestamp of 10
    // therefore satisfies min but not max.
    auto timestamps = NSArr({date(10), date(20), NSNull::null()});
    // One word character, two to ten more and a last one: 4 to 12 in all. "user_1" has 6 and
    // passes, "us" is too short, and the space in "user name" is no word character.
    auto password = NSStr("^\\w\\w{2,10}\\w$");
    // On "ab" the first alternative covers just the "a". MATCHES must still find the second, which
    // covers the whole text; "abc" is covered by neither.
    auto alternatives = NSStr("a|ab");
    auto set = NSSet::setWithObjects({NSNum(1), NSStr("b")});
    auto ordered = NSOrderedSet::orderedSetWithObjects({NSStr("o")});
    // IN searches the values of a dictionary and not its keys, so "value" is found here and "key"
    // is not.
    auto values = NSDictionary::dictionaryWithPairs({{NSStr("key"), NSStr("value")}});
    // This is 2^63, one more than a signed 64-bit integer can hold. Read as signed it would turn
    // into the lowest negative number, and -1 would wrongly come out greater.
    auto huge = NSNumber::numberWithUnsignedLongLong(9223372036854775808ULL);
    auto one = date(1);

    struct Case {
        const char* format;
        std::vector<NSFormatArg> args;
        // The object that SELF stands for, or whose keys the format reads. It must not be null,
        // because the trace below asks it for its description.
        id subject;
        bool expected;
    };
    // The string rows show what the options change. Case folding turns ß into ss, so "STRASSE"
    // matches under [c]. A composed é and an e with a combining accent differ in an exact
    // comparison but agree under [c]. With [d] alone the accent is ignored while case still
    // counts, so é does not equal E.
    const Case cases[] = {
        // The app's formats on the object itself.
        {"self IN %@", {members}, booking, true},
        {"self IN %@", {members}, earlier, false},
        {"SELF IN %@", {members}, NSStr("x"), true},
        {"SELF = %@ AND %K = min(%@)", {booking, "timestamp", timestamps}, booking, true},
        {"SELF = %@ AND %K = min(%@)", {booking, "timestamp", timestamps}, earlier, false},
        {"SELF = %@ AND %K = max(%@)", {booking, "timestamp", timestamps}, booking, false},
        {"SELF MATCHES %@", {password}, NSStr("user_1"), true},
        {"SELF MATCHES %@", {password}, NSStr("us"), false},
        {"SELF MATCHES %@", {password}, NSStr("user name"), false},
        {"SELF MATCHES %@", {password}, NSStr("Brûlée42"), true},  // letters of any script
        {"SELF MATCHES %@", {alternatives}, NSStr("ab"), true},    // the whole text, not the first match
        {"SELF MATCHES %@", {alternatives}, NSStr("abc"), false},
        {"SELF MATCHES 'b'", {}, NSStr("ab"), false},
        {"SELF MATCHES 'a'", {}, NSStr("ab"), false},
        {"SELF MATCHES[c] %@", {"[a-z]+@[a-z]+\\.com"}, NSStr("Ann@Example.COM"), true},
        {"SELF MATCHES %@", {"[a-z]+@[a-z]+\\.com"}, NSStr("Ann@Example.COM"), false},
        {"SELF MATCHES[d] 'creme'", {}, NSStr("crème"), true},
        // Numbers by value across their types; YES is 1.
        {"SELF == 1", {}, NSBool(true), true},
        {"SELF == 2.0", {}, NSNum(2), true},
        {"SELF < 2.5", {}, NSNumber::numberWithUnsignedLongLong(2), true},
        {"SELF > %@", {huge}, NSNum(-1), false},
        // Strings: exact without options, folded with them.
        {"SELF == 'Straße'", {}, NSStr("STRASSE"), false},
        {"SELF ==[c] 'Straße'", {}, NSStr("STRASSE"), true},
        {"SELF ==[c] 'é'", {}, NSStr("É"), true},
        {"SELF ==[c] 'é'", {}, NSStr("e"), false},
        {"SELF ==[cd] 'é'", {}, NSStr("E"), true},
        {"SELF ==[d] 'é'", {}, NSStr("E"), false},
        {"SELF == 'é'", {}, NSStr("e\u0301"), false},  // the same text in other code points
        {"SELF ==[c] 'é'", {}, NSStr("e\u0301"), true},
        {"SELF < 'b'", {}, NSStr("B"), true},  // UTF-16 order: upper case first
        {"SELF <[c] 'b'", {}, NSStr("B"), false},
        {"SELF BEGINSWITH[d] 'ca'", {}, NSStr("çava"), true},
        {"SELF ENDSWITH[cd] 'E'", {}, NSStr("café"), true},
        {"SELF ENDSWITH 'E'", {}, NSStr("café"), false},
        {"SELF BEGINSWITH ''", {}, NSStr("abc"), true},
        {"SELF CONTAINS ''", {}, NSStr(""), true},
        {"SELF LIKE '*'", {}, NSStr(""), true},
        {"SELF LIKE '?'", {}, NSStr(""), false},
        {"SELF LIKE '?'", {}, NSStr("😀"), true},  // one character, two UTF-16 units
        {"SELF LIKE 'a*b*c'", {}, NSStr("aXbYbZc"), true},
        {"SELF LIKE 'a*b*c'", {}, NSStr("aXbYc!"), false},
        {"SELF LIKE[cd] 'E*'", {}, NSStr("élan"), true},
        {"SELF LIKE 'E*'", {}, NSStr("élan"), false},
        // IN and CONTAINS with each kind of collection; a string holds its substrings.
        {"SELF IN %@", {set}, NSNum(1.0), true},
        {"SELF IN %@", {set}, NSStr("B"), false},
        {"SELF IN[c] %@", {set}, NSStr("B"), true},
        {"SELF IN %@", {ordered}, NSStr("o"), true},
        {"SELF IN %@", {values}, NSStr("value"), true},
        {"SELF IN %@", {values}, NSStr("key"), false},
        {"SELF IN 'abcdef'", {}, NSStr("cd"), true},
        {"SELF IN[c] 'abcdef'", {}, NSStr("CD"), true},
        {"SELF IN %@", {nullptr}, NSStr("a"), false},
        {"SELF CONTAINS %@", {"b"}, set, true},
        {"SELF CONTAINS 'x'", {}, members, true},
        {"SELF CONTAINS[c] 'SERVER'", {}, NSStr("BIGipServer"), true},
        {"k == 'v'", {}, dictionary, true},
        // Dates by time.
        {"SELF > %@", {one}, date(2), true},
        {"SELF == %@", {one}, date(1), true},
    };
    for (const auto& c : cases) {
        // Many rows repeat a format with another subject, so the trace names both.
        SCOPED_TRACE(c.format + std::string(" on ") + c.subject->descriptionText());
        EXPECT_EQ(parse(c.format, c.args)->evaluateWithObject(c.subject), c.expected);
    }
}

// nil and NSNull are the same missing value: equal to each other and to
// nothing else, never ordered, never a string.
TEST(Predicate, NilIsEqualOnlyToNilAndNeverOrdered) {
    // An empty dictionary: the key is absent, which must give the same results as the stored
    // NSNull in the next one.
    auto missing = NSDictionary::dictionary();
    auto null = NSDictionary::dictionaryWithPairs({{NSStr("x"), NSNull::null()}});
    // The contrast: zero is a real value and must not be taken for a missing one.
    auto zero = NSDictionary::dictionaryWithPairs({{NSStr("x"), NSNum(0)}});
    auto nullInside = NSArr({NSNull::null()});
    struct Case {
        const char* format;
        std::vector<NSFormatArg> args;
        // The results for the absent key, the stored NSNull and the stored zero, in that order.
        bool onMissing, onNull, onZero;
    };
    // Inequality is the opposite of equality, so "x != 0" holds for a missing x. Ordering is
    // different: "x >= nil" is false even where "x == nil" is true, so ">=" cannot be built as
    // "greater or equal" without a check for nil.
    const Case cases[] = {
        {"x == nil", {}, true, true, false},
        {"x == %@", {nullptr}, true, true, false},
        {"x == %@", {NSNull::null()}, true, true, false},
        {"x != nil", {}, false, false, true},
        {"x != 0", {}, true, true, false},
        {"x < 1", {}, false, false, true},
        {"x >= nil", {}, false, false, false},
        {"x IN %@", {nullInside}, true, true, false},
        {"nil == NULL", {}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = parse(c.format, c.args);
        EXPECT_EQ(predicate->evaluateWithObject(missing), c.onMissing);
        EXPECT_EQ(predicate->evaluateWithObject(null), c.onNull);
        EXPECT_EQ(predicate->evaluateWithObject(zero), c.onZero);
    }
    // The string operators are false for a missing value rather than raising.
    for (const char* format : {"x BEGINSWITH ''", "x LIKE '*'", "x MATCHES '.*'", "x CONTAINS ''", "'' IN x"}) {
        // An empty prefix or the pattern '*' fits any string, even an empty one, so false here
        // shows that a missing value is not treated as empty text. The last format puts the
        // missing value on the collection side.
        EXPECT_FALSE(parse(format, {})->evaluateWithObject(missing)) << format;
        EXPECT_FALSE(parse(format, {})->evaluateWithObject(null)) << format;
    }
    // A nil object has nil for every key.
    EXPECT_FALSE(parse("x == 1", {})->evaluateWithObject(nullptr));
    // With no object at all, x reads as nil, so comparing it with nil holds while the comparison
    // with 1 above does not.
    EXPECT_TRUE(parse("x == nil", {})->evaluateWithObject(nullptr));
    EXPECT_TRUE(parse("SELF == nil", {})->evaluateWithObject(nullptr));
}

// Operands of the wrong kind, unknown keys and aggregates without a
// collection raise when evaluated, naming what went wrong.
TEST(Predicate, EvaluationErrorsRaise) {
    // Has exactly three keys, a string, a number and a date, so that a format can pick an operand
    // of the wrong kind or a key that does not exist.
    auto booking = record({{"name", NSStr("n")}, {"count", NSNum(3)}, {"timestamp", date(1)}});
    // The string "2" is not converted to a number; sum raises when it meets one.
    auto notAllNumbers = NSArr({NSNum(1), NSStr("2")});
    struct Case {
        const char* format;
        std::vector<NSFormatArg> args;
        // The exception name expected, which differs by row: an unknown key raises
        // NSUndefinedKeyException, the other mistakes NSInvalidArgumentException.
        std::string name;
        // A piece of the reason is enough to tell the causes apart, since most rows share one
        // exception name.
        const char* reasonPart;
    };
    const Case cases[] = {
        {"name < 5", {}, NSInvalidArgumentException, "Cannot order NSString and NSNumber"},
        {"count CONTAINS 'x'", {}, NSInvalidArgumentException, "isn't a string"},
        {"name BEGINSWITH 1", {}, NSInvalidArgumentException, "isn't a string"},
        {"name IN 3", {}, NSInvalidArgumentException, "not a collection"},
        {"bogus == 1", {}, NSUndefinedKeyException, "bogus"},
        {"timestamp == min(%@)", {"timestamp"}, NSInvalidArgumentException, "min: needs an array"},
        {"count == sum(%@)", {notAllNumbers}, NSInvalidArgumentException, "adds numbers"},
        {"name MATCHES '(unclosed'", {}, NSInvalidArgumentException, "does not compile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Parsing stays outside the raising check, so it has to succeed: even the unclosed regular
        // expression is accepted here and fails when it is evaluated.
        auto predicate = parse(c.format, c.args);
        EXPECT_RAISES_REASON(c.name, ::testing::HasSubstr(c.reasonPart), predicate->evaluateWithObject(booking));
    }
    // A key the dictionary lacks is just nil.
    EXPECT_FALSE(parse("bogus == 1", {})->evaluateWithObject(booking->dictionary()));
}

// A format that does not parse, or whose arguments do not fit it, raises
// NSInvalidArgumentException naming the format and the place.
TEST(Predicate, MalformedFormatsRaise) {
    // An NSNumber object, which fits %@ but neither %K nor %d; those want a key path and a plain
    // integer.
    auto number = NSNum(1);
    struct Case {
        const char* format;
        std::vector<NSFormatArg> args;
        // Text that must occur in the reason. Where it names an offset, this counts characters
        // from zero: "reference ==" is 12 long, so offset 12 is its end, where the right-hand side
        // should begin.
        const char* detail;
    };
    // The argument rows check the number and the kind of arguments. With two %@ and one argument
    // the first is served and the second fails, reporting "1 given". %d refuses both a number
    // object and 1.5, so nothing is rounded to fit.
    const Case cases[] = {
        {"", {}, "expected an expression at offset 0"},
        {"reference ==", {}, "expected an expression at offset 12"},
        {"== 1", {}, "expected an expression at offset 0"},
        {"reference", {}, "expected an operator at offset 9"},
        {"reference == 'ABC", {}, "unterminated string"},
        {"reference == 'A\\qB'", {}, "unknown escape"},
        {"a == 1 AND", {}, "expected an expression"},
        {"(a == 1", {}, "expected \")\""},
        {"a == 1)", {}, "unexpected \")\""},
        {"a == 1 b == 2", {}, "unexpected \"b == 2\""},
        {"a ~ 1", {}, "expected an operator"},
        {"a CONTAINS[x] 'b'", {}, "unknown option \"x\""},
        {"a CONTAINS[] 'b'", {}, "empty options"},
        {"a == 1.2.3", {}, "unexpected"},
        {"a == 12abc", {}, "malformed number"},
        {"a. == 1", {}, "expected a key"},
        {"AND == 1", {}, "found \"AND\""},
        {"ANY tags == 1", {}, "found \"ANY\""},
        {"a == median(%@)", {number}, "unexpected"},
        {"a == min(b", {}, "expected \")\" after the argument of min"},
        {"a == %@", {}, "no argument for %@: 0 given"},
        {"a == %@ AND b == %@", {number}, "no argument for %@: 1 given"},
        {"%K == 1", {number}, "%K takes a key path"},
        {"%K == 1", {""}, "%K takes a key path"},
        {"a == %d", {number}, "%d takes an integer"},
        {"a == %d", {1.5}, "%d takes an integer"},
        {"a == %f", {1.5}, "unsupported format specifier \"%f\""},
        {"a == %@", {u"wide"}, "%@ takes an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Here the parse itself is the call that must raise. The reason has to open with the
        // complete format, which lets a caller find the bad text from the message alone.
        EXPECT_RAISES_REASON(NSInvalidArgumentException,
                             ::testing::AllOf(::testing::StartsWith("Unable to parse the format string \"" +
                                                                    std::string(c.format) + "\""),
                                              ::testing::HasSubstr(c.detail)),
                             parse(c.format, c.args));
    }
}

// The tree an object store walks: operand chains become one compound, the
// parts are typed, and building the tree by hand prints and evaluates alike.
TEST(Predicate, TheTreeIsWalkable) {
    // The two arguments fill %@ and %K in order: "two" becomes a constant, "list.values" a key
    // path.
    auto parsed = NSPredicate::predicateWithFormat("a == 1 AND (b = %@ OR NOT c CONTAINS[cd] 'x') AND SELF = min(%K)",
                                                   "two", "list.values");
    auto top = as<NSCompoundPredicate>(parsed);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->compoundPredicateType(), NSCompoundPredicateType::NSAndPredicateType);
    // Three operands joined by AND give three children side by side, not a pair nested inside
    // another pair.
    ASSERT_EQ(top->subpredicates().size(), 3u);

    // From here the operands are followed in the order they were written: the comparison of a, the
    // OR in parentheses, and the comparison with SELF.
    auto first = as<NSComparisonPredicate>(top->subpredicates()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->predicateOperatorType(), NSPredicateOperatorType::NSEqualToPredicateOperatorType);
    EXPECT_EQ(first->leftExpression()->expressionType(), NSExpressionType::NSKeyPathExpressionType);
    EXPECT_EQ(first->leftExpression()->keyPath(), "a");
    EXPECT_EQ(first->rightExpression()->constantValue()->descriptionText(), "1");
    // A constant has no key path, so asking for one raises instead of returning an empty string.
    EXPECT_RAISES(NSInvalidArgumentException, first->rightExpression()->keyPath());

    auto middle = as<NSCompoundPredicate>(top->subpredicates()[1]);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->compoundPredicateType(), NSCompoundPredicateType::NSOrPredicateType);
    // Index 1 is the right side of the OR. NOT is a compound of its own, with the negated
    // comparison as its child at index 0.
    auto negated = as<NSCompoundPredicate>(middle->subpredicates().at(1));
    ASSERT_TRUE(negated);
    EXPECT_EQ(negated->compoundPredicateType(), NSCompoundPredicateType::NSNotPredicateType);
    auto contains = as<NSComparisonPredicate>(negated->subpredicates().at(0));
    ASSERT_TRUE(contains);
    EXPECT_EQ(contains->predicateOperatorType(), NSPredicateOperatorType::NSContainsPredicateOperatorType);
    // The letters in [cd] end up as two combined flags, so the whole mask is compared.
    EXPECT_EQ(contains->options(), NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);

    auto last = as<NSComparisonPredicate>(top->subpredicates()[2]);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->leftExpression()->expressionType(), NSExpressionType::NSEvaluatedObjectExpressionType);
    const auto& function = last->rightExpression();
    EXPECT_EQ(function->expressionType(), NSExpressionType::NSFunctionExpressionType);
    // The tree keeps the name with a colon, although the format and the printed text write it as
    // min(...). The factory call further down uses the colon form as well.
    EXPECT_EQ(function->function(), "min:");
    ASSERT_EQ(function->arguments().size(), 1u);
    EXPECT_EQ(function->arguments()[0]->keyPath(), "list.values");

    // The same tree from the factories.
    using E = NSExpression;
    // Builds the parsed tree again by hand, nested the same way, so that both can be held against
    // a single printed text.
    auto built = NSCompoundPredicate::andPredicateWithSubpredicates({
        NSComparisonPredicate::predicateWithLeftExpression(E::expressionForKeyPath("a"),
                                                           E::expressionForConstantValue(NSNum(1)),
                                                           NSPredicateOperatorType::NSEqualToPredicateOperatorType),
        NSCompoundPredicate::orPredicateWithSubpredicates({
            NSComparisonPredicate::predicateWithLeftExpression(E::expressionForKeyPath("b"),
                                                               E::expressionForConstantValue(NSStr("two")),
                                                               NSPredicateOperatorType::NSEqualToPredicateOperatorType),
            NSCompoundPredicate::notPredicateWithSubpredicate(NSComparisonPredicate::predicateWithLeftExpression(
                E::expressionForKeyPath("c"), E::expressionForConstantValue(NSStr("x")),
                NSPredicateOperatorType::NSContainsPredicateOperatorType,
                NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption)),
        }),
        NSComparisonPredicate::predicateWithLeftExpression(
            E::expressionForEvaluatedObject(),
            E::expressionForFunction("min:", {E::expressionForKeyPath("list.values")}),
            NSPredicateOperatorType::NSEqualToPredicateOperatorType),
    });
    // Parentheses are printed around the OR because AND binds more tightly; NOT and the
    // comparisons need none. The "=" signs of the format come out as "==".
    const std::string printed = "a == 1 AND (b == \"two\" OR NOT c CONTAINS[cd] \"x\") AND SELF == min(list.values)";
    EXPECT_EQ(parsed->predicateFormat()->text(), printed);
    EXPECT_EQ(built->predicateFormat()->text(), printed);
    EXPECT_EQ(built->descriptionText(), printed);

    // The smaller of the two values in the list below, so min(list.values) yields 3.
    auto three = NSNum(3);
    auto subject = NSDictionary::dictionaryWithPairs(
        {{NSStr("a"), NSNum(1)},
         {NSStr("b"), NSStr("one")},
         {NSStr("c"), NSStr("y")},
         {NSStr("list"), NSDictionary::dictionaryWithPairs({{NSStr("values"), NSArr({NSNum(5), three})}})}});
    // SELF is the dictionary, not 3: false; with b = "two" the OR still holds, the min does not.
    EXPECT_FALSE(parsed->evaluateWithObject(subject));
    // The function is evaluated on the same subject as the left side: the list holds 5 and 3, its
    // minimum is 3, and the list contains 3.
    EXPECT_TRUE(NSPredicate::predicateWithFormat("list.values CONTAINS min(list.values)")->evaluateWithObject(subject));

    // Aggregates over a collection value.
    struct Aggregate {
        const char* name;
        const char* expected;
    };
    // The NSNull is skipped everywhere: the sum is 4 + 1 + 2.5 = 7.5, the count is 3 and the
    // average 7.5 / 3 = 2.5. Counting the null would give 4 and 1.875.
    auto numbers = NSArr({NSNum(4), NSNull::null(), NSNum(1), NSNum(2.5)});
    for (const Aggregate& a : {Aggregate{"min:", "1"}, Aggregate{"max:", "4"}, Aggregate{"sum:", "7.5"},
                               Aggregate{"average:", "2.5"}, Aggregate{"count:", "3"}}) {
        // The argument is a constant, so no object is needed and nil can be passed.
        auto value = E::expressionForFunction(a.name, {E::expressionForConstantValue(numbers)})
                         ->expressionValueWithObject(nullptr);
        // Stops the test on a nil result, because the next line would dereference it.
        ASSERT_TRUE(value) << a.name;
        EXPECT_EQ(value->descriptionText(), a.expected) << a.name;
    }
    // Aggregates accept a set as well as an array, and a sum of integers prints without a
    // fraction.
    auto integers = NSSet::setWithObjects({NSNum(2), NSNum(40)});
    EXPECT_EQ(E::expressionForFunction("sum:", {E::expressionForConstantValue(integers)})
                  ->expressionValueWithObject(nullptr)
                  ->descriptionText(),
              "42");
    // An empty collection has no smallest element, so the answer is nil and not zero or an
    // exception.
    EXPECT_EQ(E::expressionForFunction("min:", {E::expressionForConstantValue(NSArray::array())})
                  ->expressionValueWithObject(nullptr),
              nullptr);

    // Factories refuse what the tree cannot hold.
    EXPECT_RAISES(NSInvalidArgumentException, E::expressionForFunction("median:", {E::expressionForKeyPath("a")}));
    // A known name is not enough; the factory also refuses the call when the operand is missing.
    EXPECT_RAISES(NSInvalidArgumentException, E::expressionForFunction("min:", {}));
    EXPECT_RAISES(NSInvalidArgumentException, E::expressionForKeyPath(""));
    // NOT needs something to negate, whereas an AND or OR without children is allowed and has a
    // meaning, as shown below.
    EXPECT_RAISES(NSInvalidArgumentException,
                  NSCompoundPredicate::compoundPredicateWithType(NSCompoundPredicateType::NSNotPredicateType, {}));

    // The constant predicates are the empty AND and the empty OR.
    auto yes = as<NSCompoundPredicate>(NSPredicate::predicateWithValue(true));
    auto no = as<NSCompoundPredicate>(NSPredicate::predicateWithValue(false));
    ASSERT_TRUE(yes && no);
    EXPECT_TRUE(yes->subpredicates().empty() && no->subpredicates().empty());
    // An AND with no children has nothing that fails, so it is true; an OR with no children has
    // nothing that holds, so it is false. Neither looks at the object, which may be nil.
    EXPECT_TRUE(yes->evaluateWithObject(nullptr));
    EXPECT_FALSE(no->evaluateWithObject(nullptr));
    EXPECT_EQ(yes->predicateFormat()->text(), "TRUEPREDICATE");
    EXPECT_EQ(no->predicateFormat()->text(), "FALSEPREDICATE");
}

// Filtering keeps the matching elements in order; a predicate that raises
// leaves a filtered mutable array as it was.
TEST(Predicate, FiltersArrays) {
    // a and c meet both conditions of the filter. b has a high enough legRef of 9 but is marked
    // read, so it is the one to go.
    auto a = record({{"legRef", NSNum(7)}, {"isRead", NSBool(false)}});
    auto b = record({{"legRef", NSNum(9)}, {"isRead", NSBool(true)}});
    auto c = record({{"legRef", NSNum(8)}, {"isRead", NSBool(false)}});
    auto array = NSArr({a, b, c});
    // NOT applies to the comparison that follows it, so this keeps elements with legRef of at
    // least 7 whose isRead is not YES.
    auto unread = NSPredicate::predicateWithFormat("legRef >= %i AND NOT isRead == YES", 7);
    auto kept = filteredArrayUsingPredicate(*array, *unread);
    ASSERT_EQ(kept->count(), 2u);
    // The kept elements are the same objects as in the source, compared by pointer and still in
    // their order.
    EXPECT_EQ(kept->objectAtIndex(0), a);
    EXPECT_EQ(kept->objectAtIndex(1), c);

    // Filters a mutable copy in place; the result must equal what the function that returns a new
    // array gave.
    auto mutableArray = array->mutableCopy();
    filterUsingPredicate(*mutableArray, *unread);
    EXPECT_TRUE(mutableArray->isEqualToArray(kept.get()));

    // The string does not know the key legRef, so evaluating it raises. It stands between two
    // records that would pass, so the failure is not confined to the start or end of the array.
    auto mixed = NSMutableArray::arrayWithArray(*NSArr({a, NSStr("not a record"), c}));
    EXPECT_RAISES(NSUndefinedKeyException, filterUsingPredicate(*mixed, *unread));
    // Still three elements after the exception. Filtering therefore has to finish judging before
    // it changes the array, or a failure could leave it half filtered.
    EXPECT_EQ(mixed->count(), 3u);
}
