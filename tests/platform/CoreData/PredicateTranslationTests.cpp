// Every predicate format the app uses, evaluated by a fetch (SQL) and in
// memory on the same objects: the results must be the same, also when the
// context has unsaved changes. The model is built in code, by key.
#include <gtest/gtest.h>

#include "CDAccess.h"
#include "CDQuery.h"
#include "CoreDataTestSupport.h"
#include "Foundation/NSArray+Predicate.h"
#include "Foundation/NSNull.h"

namespace {

// Sets everything through key-value coding, by the property names, so building the model tests
// that path too. Every attribute is optional, which lets the rows below leave values nil.
std::shared_ptr<NSAttributeDescription> attribute(const char* name, NSAttributeType type) {
    auto attribute = std::make_shared<NSAttributeDescription>();
    attribute->setValueForKey(NSStr(name), "name");
    // Key-value coding takes objects, so the enumerator is wrapped in a number.
    attribute->setValueForKey(NSNumber::numberWithUnsignedLong(type), "attributeType");
    attribute->setValueForKey(NSBool(true), "optional");
    attribute->setValueForKey(NSBool(false), "indexed");
    return attribute;
}

std::shared_ptr<NSEntityDescription> entity(const char* name,
                                            std::vector<std::shared_ptr<NSPropertyDescription>> list) {
    auto entity = std::make_shared<NSEntityDescription>();
    entity->setValueForKey(NSStr(name), "name");
    entity->setValueForKey(NSArray::arrayWithObjects({list.begin(), list.end()}), "properties");
    return entity;
}

// Record holds every attribute the formats name; route.booking leads to a trip's reference.
std::shared_ptr<NSManagedObjectModel> recordModel() {
    std::vector<std::shared_ptr<NSPropertyDescription>> record;
    const std::vector<std::pair<const char*, NSAttributeType>> attributes = {
        {"reference", NSStringAttributeType},
        {"addedAnonymously", NSBooleanAttributeType},
        {"synchronizedCoreData", NSDateAttributeType},
        {"legRef", NSInteger32AttributeType},
        {"paxRef", NSInteger32AttributeType},
        {"checkinAllowed", NSBooleanAttributeType},
        {"text", NSStringAttributeType},
        {"flightCode", NSStringAttributeType},
        {"departureLocalDateTime", NSDateAttributeType},
        {"gaCode", NSStringAttributeType},
        {"routeRef", NSInteger32AttributeType},
        {"pnr", NSStringAttributeType},
        {"messageDate", NSDateAttributeType},
        {"messageTitle", NSStringAttributeType},
        {"messageText", NSStringAttributeType},
        {"messageType", NSStringAttributeType},
        {"isRead", NSBooleanAttributeType},
        {"loggedIn", NSBooleanAttributeType},
        {"userName", NSStringAttributeType},
        {"airportCode", NSStringAttributeType},
        {"date", NSDateAttributeType},
        {"origin", NSStringAttributeType},
        {"destination", NSStringAttributeType},
        {"numberOfSeats", NSInteger16AttributeType},
        {"departureDate", NSDateAttributeType},
        {"returnDate", NSDateAttributeType},
        {"isTraveled", NSBooleanAttributeType},
        {"timestamp", NSDateAttributeType},
        {"price", NSDoubleAttributeType},
    };
    for (const auto& [name, type] : attributes) record.push_back(attribute(name, type));
    // The destination can only be set once the entity for the leg exists, so the relationship goes
    // into the list first and is completed further down.
    auto toLeg = std::make_shared<NSRelationshipDescription>();
    toLeg->setName("route");
    record.push_back(toLeg);
    auto recordEntity = entity("Record", record);
    auto toTrip = std::make_shared<NSRelationshipDescription>();
    toTrip->setName("booking");
    auto legEntity = entity("Leg", {attribute("routeRef", NSInteger32AttributeType), toTrip});
    auto tripEntity = entity("Trip", {attribute("reference", NSStringAttributeType)});
    // Neither relationship gets an inverse: the predicates follow the links one way only, from
    // record to leg to trip.
    toLeg->setDestinationEntity(legEntity);
    toTrip->setDestinationEntity(tripEntity);
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setValueForKey(NSArr({recordEntity, legEntity, tripEntity}), "entities");
    return model;
}

// One day is 86400 seconds, so dayNumber(3) is 259200 seconds after the reference date and
// dayNumber(-1) lies one day before it. Small numbers in the rows and in the predicates thus name
// the same dates.
std::shared_ptr<NSDate> dayNumber(double n) { return NSDate::dateWithTimeIntervalSinceReferenceDate(n * 86400); }

// Holds one set of saved records and a list of cases. For each case fetched() asks the store and
// evaluated() filters the same records in memory; both give their answer as a short text, and the
// tests compare the texts.
class PredicateTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = recordModel();
        coordinator_ = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(coordinator_->addPersistentStoreWithType(
            NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(folder_.path() + "/records.sqlite"), nullptr, &error))
            << error->descriptionText();
        context_ = std::make_shared<NSManagedObjectContext>();
        context_->setPersistentStoreCoordinator(coordinator_);
        auto trip = [&](const char* reference) {
            auto object = NSEntityDescription::insertNewObjectForEntityForName("Trip", context_);
            object->setValueForKey(NSStr(reference), "reference");
            return object;
        };
        auto leg = [&](int routeRef, const std::shared_ptr<NSManagedObject>& booking) {
            auto object = NSEntityDescription::insertNewObjectForEntityForName("Leg", context_);
            object->setValueForKey(NSNum(routeRef), "routeRef");
            object->setValueForKey(booking, "booking");
            return object;
        };
        auto oslo = trip("PNR1"), bergen = trip("PNR2");
        // The order matters, as the rows name a leg by its position here: 0 and 1 belong to PNR1,
        // 2 to PNR2, and 3 to no trip. Legs 0 and 2 share routeRef 1, so only the trip behind them
        // tells them apart.
        legs_ = {leg(1, oslo), leg(2, oslo), leg(1, bergen), leg(3, nullptr)};
        // Rows with values, nils, case and accents.
        struct Row {
            // A null pointer becomes nil, while an empty string stays an empty string; both occur,
            // since predicates treat them differently.
            const char* reference;
            // An object and not a bool, so that a row can leave the flag nil, which is neither YES
            // nor NO.
            id anonymous;
            // A negative number leaves synchronizedCoreData nil. The timestamp is made from the
            // same number without that rule, so there -1 becomes a real date.
            double synced;
            // Most other columns are derived from these two. With legRef 10 a record has flight
            // WF123, type INFO and airport OSL; with paxRef 1 it has gaCode "extra" and may check
            // in.
            int legRef, paxRef;
            const char* text;
            const char* title;
            // A position in legs_, or -1 for a record without a route.
            int leg;
            // The day of returnDate, nil when negative.
            double returning;
        };
        // The first three texts differ only in case and accent, so a comparison with wrong folding
        // picks other rows. A row's place in this list is its place in records_ and the number
        // that positions() prints for it.
        const std::vector<Row> rows = {
            {"PNR1", NSBool(true), 1, 10, 1, "Zürich", "Gate", 0, 5},
            {"PNR1", NSBool(false), 2, 10, 2, "zurich", "gate", 1, -1},
            {"PNR2", nullptr, -1, 11, 1, "ZURICH", "Gäte", 2, 5},
            {"pnr2", NSBool(false), 3, 12, 3, nullptr, nullptr, 3, -1},
            {"PNR3", NSBool(true), 4, 10, 1, "Oslo lufthavn", "Gate 7", -1, 6},
            {nullptr, NSBool(false), -1, 0, 0, "", "", -1, -1},
        };
        // Some flags have three states: isRead is nil for paxRef 2, YES for 3 and NO otherwise;
        // isTraveled is nil for legRef 0, YES for 11 and NO otherwise. The record's own routeRef
        // is worked out from the row: leg 1 gives 2, any other leg 1, and no leg 0.
        for (const auto& row : rows) {
            auto record = NSEntityDescription::insertNewObjectForEntityForName("Record", context_);
            // Takes the key first so that the list below reads as a table; setValueForKey wants
            // the value first.
            auto set = [&](const char* key, const id& value) { record->setValueForKey(value, key); };
            // Both branches need the type id, as a string pointer and nullptr alone give the
            // conditional no common type that fits all keys.
            auto text = [](const char* value) -> id { return value ? id(NSStr(value)) : nullptr; };
            set("reference", text(row.reference));
            set("pnr", text(row.reference));
            set("addedAnonymously", row.anonymous);
            set("synchronizedCoreData", row.synced < 0 ? nullptr : id(dayNumber(row.synced)));
            set("legRef", NSNum(row.legRef));
            set("paxRef", NSNum(row.paxRef));
            set("checkinAllowed", NSBool(row.paxRef == 1));
            set("text", text(row.text));
            set("flightCode", NSStr(row.legRef == 10 ? "WF123" : "WF9"));
            set("departureLocalDateTime", dayNumber(row.legRef));
            set("gaCode", NSStr(row.paxRef == 1 ? "extra" : "seat"));
            set("routeRef", NSNum(row.leg < 0 ? 0 : (row.leg == 1 ? 2 : 1)));
            set("messageDate", dayNumber(row.legRef));
            set("messageTitle", text(row.title));
            set("messageText", text(row.text));
            set("messageType", NSStr(row.legRef == 10 ? "INFO" : "ALERT"));
            set("isRead", row.paxRef == 2 ? nullptr : NSBool(row.paxRef == 3));
            set("loggedIn", NSBool(row.paxRef != 1));
            set("userName", text(row.title));
            set("airportCode", NSStr(row.legRef == 10 ? "OSL" : "BGO"));
            set("date", dayNumber(row.paxRef));
            set("origin", NSStr("OSL"));
            set("destination", NSStr(row.legRef == 12 ? "BGO" : "TRD"));
            set("numberOfSeats", NSNum(row.paxRef));
            set("departureDate", dayNumber(7));
            set("returnDate", row.returning < 0 ? nullptr : id(dayNumber(row.returning)));
            set("isTraveled", row.legRef == 0 ? nullptr : NSBool(row.legRef == 11));
            set("timestamp", dayNumber(row.synced));
            set("price", NSNum(row.legRef * 1.5));
            set("route", row.leg < 0 ? nullptr : id(legs_[static_cast<std::size_t>(row.leg)]));
            records_.push_back(record);
        }
        // The tests start from saved rows, so a fetch can be answered from the table; only the
        // test for unsaved changes alters the objects afterwards.
        ASSERT_TRUE(context_->save(&error)) << error->descriptionText();
    }

    // The predicate is made by a function, so the fetch, the memory side and the query builder
    // each get one of their own and cannot influence each other through it.
    struct Case {
        // Names the case in failure messages and is not parsed, which is why some carry a remark
        // in brackets.
        std::string format;
        std::function<std::shared_ptr<NSPredicate>()> make;
        // For the aggregate form: the same condition with the aggregate's value, for memory.
        std::function<std::shared_ptr<NSPredicate>(const NSArray& all)> inMemory = nullptr;
        bool translated = true;  // SQL answers it without help from memory
    };

    // Has to run after SetUp, since several cases refer to records and legs that exist only then.
    std::vector<Case> cases() {
        // Captured by value, so the lambdas hold the objects themselves; the cases that use legs_
        // or records_[5] capture this and need the fixture alive.
        auto r0 = records_[0], r1 = records_[1], r3 = records_[3];
        std::vector<Case> list = {
            {"reference == %@", [] { return NSPredicate::predicateWithFormat("reference == %@", NSStr("PNR1")); }},
            {"reference = %@", [] { return NSPredicate::predicateWithFormat("reference = %@", NSStr("pnr2")); }},
            {"addedAnonymously == YES", [] { return NSPredicate::predicateWithFormat("addedAnonymously == YES"); }},
            {"addedAnonymously == NO", [] { return NSPredicate::predicateWithFormat("addedAnonymously == NO"); }},
            {"synchronizedCoreData < %@",
             [] { return NSPredicate::predicateWithFormat("synchronizedCoreData < %@", dayNumber(3)); }},
            {"synchronizedCoreData < %@ OR synchronizedCoreData == nil",
             [] {
                 // Days 1 and 2 lie before day 3 and two rows have no date, which makes records 0,
                 // 1, 2 and 5. Record 3 has exactly day 3 and stays out.
                 return NSPredicate::predicateWithFormat("synchronizedCoreData < %@ OR synchronizedCoreData == nil",
                                                         dayNumber(3));
             }},
            {"legRef == %i", [] { return NSPredicate::predicateWithFormat("legRef == %i", 10); }},
            {"paxRef == %i", [] { return NSPredicate::predicateWithFormat("paxRef == %i", 1); }},
            {"legRef = %i AND paxRef = %i",
             [] { return NSPredicate::predicateWithFormat("legRef = %i AND paxRef = %i", 10, 2); }},
            {"checkinAllowed == YES", [] { return NSPredicate::predicateWithFormat("checkinAllowed == YES"); }},
            {"text = %@", [] { return NSPredicate::predicateWithFormat("text = %@", NSStr("Zürich")); }},
            {"flightCode == %@ AND departureLocalDateTime == %@",
             [] {
                 // departureLocalDateTime is the day with the number of legRef, so both halves
                 // pick legRef 10: records 0, 1 and 4.
                 return NSPredicate::predicateWithFormat("flightCode == %@ AND departureLocalDateTime == %@",
                                                         NSStr("WF123"), dayNumber(10));
             }},
            {"legRef == %@", [] { return NSPredicate::predicateWithFormat("legRef == %@", NSNum(11)); }},
            {"paxRef == %@", [] { return NSPredicate::predicateWithFormat("paxRef == %@", NSNum(3.0)); }},
            {"gaCode = %@ AND route.routeRef = %@ AND route.booking.reference = %@",
             [] {
                 // The path crosses two relationships. "extra" leaves records 0, 2 and 4, routeRef
                 // 1 drops record 4, which has no route, and the reference PNR1 drops record 2,
                 // whose leg belongs to PNR2. Only record 0 remains.
                 return NSPredicate::predicateWithFormat(
                     "gaCode = %@ AND route.routeRef = %@ AND route.booking.reference = %@", NSStr("extra"), NSNum(1),
                     NSStr("PNR1"));
             }},
            {"messageDate == %@ AND messageTitle == %@ AND messageText == %@",
             [] {
                 // Record 1 alone matches. Record 0 has the same date, but "Gate" and "Zürich"
                 // differ from the arguments in case and accent, and plain == folds neither.
                 return NSPredicate::predicateWithFormat(
                     "messageDate == %@ AND messageTitle == %@ AND messageText == %@", dayNumber(10), NSStr("gate"),
                     NSStr("zurich"));
             }},
            {"messageTitle == %@ AND messageType == %@",
             [] {
                 // Only record 0: the title "Gate 7" of record 4 is not equal, though its type is
                 // INFO too.
                 return NSPredicate::predicateWithFormat("messageTitle == %@ AND messageType == %@", NSStr("Gate"),
                                                         NSStr("INFO"));
             }},
            {"messageType == %@", [] { return NSPredicate::predicateWithFormat("messageType == %@", NSStr("ALERT")); }},
            {"gaCode = %@ AND routeRef = %@ AND pnr = %@",
             [] {
                 return NSPredicate::predicateWithFormat("gaCode = %@ AND routeRef = %@ AND pnr = %@", NSStr("seat"),
                                                         NSNum(2), NSStr("PNR1"));
             }},
            {"(messageType == %@) AND (messageTitle == %@) AND (messageText == %@) AND (messageDate == %@) AND (pnr == "
             "%@)",
             [] {
                 return NSPredicate::predicateWithFormat(
                     "(messageType == %@) AND (messageTitle == %@) AND (messageText == %@) AND (messageDate == %@) AND "
                     "(pnr == %@)",
                     NSStr("INFO"), NSStr("Gate"), NSStr("Zürich"), dayNumber(10), NSStr("PNR1"));
             }},
            {"isRead == NO", [] { return NSPredicate::predicateWithFormat("isRead == NO"); }},
            {"loggedIn == YES", [] { return NSPredicate::predicateWithFormat("loggedIn == YES"); }},
            {"userName == %@", [] { return NSPredicate::predicateWithFormat("userName == %@", NSStr("Gäte")); }},
            {"flightCode == %@ AND pnr = %@",
             [] {
                 // Record 2 only. Record 3 has the same flight code, but its "pnr2" differs in
                 // case.
                 return NSPredicate::predicateWithFormat("flightCode == %@ AND pnr = %@", NSStr("WF9"), NSStr("PNR2"));
             }},
            {"pnr = %@", [] { return NSPredicate::predicateWithFormat("pnr = %@", NSStr("PNR3")); }},
            {"airportCode == %@ && date == %@",
             [] {
                 return NSPredicate::predicateWithFormat("airportCode == %@ && date == %@", NSStr("OSL"), dayNumber(1));
             }},
            {"flightCode == %@ && departureDate == %@",
             [] {
                 return NSPredicate::predicateWithFormat("flightCode == %@ && departureDate == %@", NSStr("WF123"),
                                                         dayNumber(7));
             }},
            {"origin == ... AND returnDate == %@ (nil)",
             [] {
                 // The last argument is nil and must act as a test for a missing value. In SQL a
                 // plain = with NULL is never true, so a literal translation would lose record 1,
                 // which has two seats and no return date.
                 return NSPredicate::predicateWithFormat(
                     "origin == %@ AND destination == %@ AND numberOfSeats == %i AND departureDate == %@ AND "
                     "returnDate == %@",
                     NSStr("OSL"), NSStr("TRD"), 2, dayNumber(7), nullptr);
             }},
            {"origin == ... AND returnDate == %@ (a date)",
             [] {
                 // One seat gives records 0, 2 and 4; record 4 returns on day 6 instead of 5, so 0
                 // and 2 remain.
                 return NSPredicate::predicateWithFormat(
                     "origin == %@ AND destination == %@ AND numberOfSeats == %i AND departureDate == %@ AND "
                     "returnDate == %@",
                     NSStr("OSL"), NSStr("TRD"), 1, dayNumber(7), dayNumber(5));
             }},
            {"(isTraveled == NO)", [] { return NSPredicate::predicateWithFormat("(isTraveled == NO)"); }},
            {"%K = %@", [] { return NSPredicate::predicateWithFormat("%K = %@", "gaCode", NSStr("seat")); }},
            {"%K = %@ (a number for a string)",
             [] { return NSPredicate::predicateWithFormat("%K = %@", "pnr", NSNum(1)); }},
            {"self IN %@",
             [r0, r3] {
                 // The operands are managed objects, so SQL has to compare row identities where
                 // memory compares the objects.
                 return NSPredicate::predicateWithFormat("self IN %@", NSArr({r0, r3}));
             }},
            {"SELF = %@ AND %K = min(%@)",
             [r1] {
                 // The aggregate ranges over all records, not over the one being tested. The
                 // lowest legRef is 0, from record 5, while r1 has 10, so this finds nothing.
                 return NSPredicate::predicateWithFormat("SELF = %@ AND %K = min(%@)", r1, "legRef", NSStr("legRef"));
             },
             [r1](const NSArray& all) {
                 long lowest = 1L << 40;
                 for (const auto& record : all)
                     lowest = std::min(lowest, as<NSNumber>(record->valueForKey("legRef"))->longValue());
                 // Filtering in memory looks at one object at a time, so the minimum is worked out
                 // first and put in as a plain number.
                 return NSPredicate::predicateWithFormat("SELF = %@ AND %K = %@", r1, "legRef",
                                                         NSNumber::numberWithLong(lowest));
             }},
            {"SELF = %@ AND %K = min(%@) (the smallest)",
             [this] {
                 // Record 5 holds the lowest legRef, 0, so here the same format does find its
                 // record. In memory the condition on the minimum is then true and can be dropped.
                 return NSPredicate::predicateWithFormat("SELF = %@ AND %K = min(%@)", records_[5], "legRef",
                                                         NSStr("legRef"));
             },
             [this](const NSArray&) { return NSPredicate::predicateWithFormat("SELF = %@", records_[5]); }},
            {"timestamp <= %@", [] { return NSPredicate::predicateWithFormat("timestamp <= %@", dayNumber(2)); }},
            {"text CONTAINS[cd] %@",
             [] { return NSPredicate::predicateWithFormat("text CONTAINS[cd] %@", NSStr("URI")); }},
            {"text MATCHES[c] %@",
             [] { return NSPredicate::predicateWithFormat("text MATCHES[c] %@", NSStr("z(u|ü)rich")); }},
            {"SELF MATCHES %@", [] { return NSPredicate::predicateWithFormat("SELF MATCHES %@", NSStr(".*")); },
             nullptr, false},
            // More of the semantics both sides must share.
            {"text BEGINSWITH %@", [] { return NSPredicate::predicateWithFormat("text BEGINSWITH %@", NSStr("Z")); }},
            {"text ENDSWITH[d] %@",
             [] { return NSPredicate::predicateWithFormat("text ENDSWITH[d] %@", NSStr("rich")); }},
            {"text LIKE[cd] %@", [] { return NSPredicate::predicateWithFormat("text LIKE[cd] %@", NSStr("z?rich*")); }},
            {"text ==[cd] %@", [] { return NSPredicate::predicateWithFormat("text ==[cd] %@", NSStr("zurich")); }},
            {"text != %@", [] { return NSPredicate::predicateWithFormat("text != %@", NSStr("zurich")); }},
            {"text < %@", [] { return NSPredicate::predicateWithFormat("text < %@", NSStr("Zz")); }},
            {"text >=[c] %@", [] { return NSPredicate::predicateWithFormat("text >=[c] %@", NSStr("zurich")); }},
            {"NOT (text < %@)", [] { return NSPredicate::predicateWithFormat("NOT (text < %@)", NSStr("a")); }},
            {"NOT (isRead == NO)", [] { return NSPredicate::predicateWithFormat("NOT (isRead == NO)"); }},
            {"isRead IN %@ (with NSNull)",
             [] {
                 // SQL's IN does not match NULL by itself, so a list that contains NSNull needs
                 // special treatment to agree with memory. Record 1 is the one with a nil isRead.
                 return NSPredicate::predicateWithFormat("isRead IN %@", NSArr({NSBool(true), NSNull::null()}));
             }},
            {"pnr IN[c] %@",
             [] {
                 // The list mixes a string that matches only with case folded and a number that is
                 // compared with a text column.
                 return NSPredicate::predicateWithFormat("pnr IN[c] %@", NSArr({NSStr("pnr1"), NSNum(3)}));
             }},
            {"text IN %@ (a string)",
             [] { return NSPredicate::predicateWithFormat("text IN %@", NSStr("Oslo lufthavn og Zürich")); }},
            {"price > legRef (two columns)", [] { return NSPredicate::predicateWithFormat("price > legRef"); }},
            {"route == nil", [] { return NSPredicate::predicateWithFormat("route == nil"); }},
            {"route == %@", [this] { return NSPredicate::predicateWithFormat("route == %@", legs_[1]); }},
            {"TRUEPREDICATE", [] { return NSPredicate::predicateWithValue(true); }},
            {"FALSEPREDICATE OR legRef == 0",
             [] { return NSPredicate::predicateWithFormat("FALSEPREDICATE OR legRef == 0"); }},
            {"legRef BEGINSWITH %@ (a number column)",
             [] { return NSPredicate::predicateWithFormat("legRef BEGINSWITH %@", NSStr("1")); }},
        };
        return list;
    }

    // What a fetch answers and what memory answers, as the records' positions, or the exception's name.
    std::string fetched(const Case& c) {
        try {
            auto request = NSFetchRequest::fetchRequestWithEntityName("Record");
            request->setPredicate(c.make());
            std::shared_ptr<NSError> error;
            auto results = context_->executeFetchRequest(request, &error);
            // evaluated() never gives a text that starts with "error", so a fetch that fails can't
            // pass as agreement.
            if (!results) return "error " + error->descriptionText();
            return positions(*results);
        } catch (const NSExceptionError& exception) {
            // An exception is an answer like any other: if memory raises one with the same name,
            // the two sides agree.
            return "raises " + exception.name();
        }
    }
    std::string evaluated(const Case& c, const NSArray& all) {
        try {
            // The replacement is used where the case has one; it gets the same records that are
            // then filtered, so its minimum includes unsaved changes.
            auto predicate = c.inMemory ? c.inMemory(all) : c.make();
            return positions(*filteredArrayUsingPredicate(all, *predicate));
        } catch (const NSExceptionError& exception) {
            return "raises " + exception.name();
        }
    }
    std::string positions(const NSArray& objects) {
        std::vector<std::string> out;
        for (const auto& object : objects) {
            // Compares pointers, not values. This relies on a context giving the same object for
            // the same row at each fetch.
            std::size_t i = 0;
            while (i < records_.size() && records_[i] != object) ++i;
            // An object that is not among the rows of SetUp, such as one inserted by a test, has
            // no position and shows as "new".
            out.push_back(i < records_.size() ? std::to_string(i) : "new");
        }
        // Neither side promises an order without sort descriptors, so the order is taken out
        // before the texts are compared.
        std::sort(out.begin(), out.end());
        std::string text;
        for (const auto& p : out) text += p + " ";
        // Records 0 and 3 give "[0 3 ]", and no record at all gives "[]", the text that the first
        // test counts by.
        return "[" + text + "]";
    }
    std::shared_ptr<NSArray> all() {
        // Fetched without a predicate instead of using records_, because the context then leaves
        // out deleted records and adds inserted ones.
        auto request = NSFetchRequest::fetchRequestWithEntityName("Record");
        return context_->executeFetchRequest(request, nullptr);
    }

    // Declared first and so destroyed last: the context and the coordinator are gone before the
    // folder that holds their database.
    TemporaryFolder folder_{"wayminder-predicates"};
    std::shared_ptr<NSManagedObjectModel> model_;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
    std::shared_ptr<NSManagedObjectContext> context_;
    // A record's index is the index of its row in SetUp, and a leg's index is what the rows refer
    // to. Neither list shrinks when a test deletes an object.
    std::vector<std::shared_ptr<NSManagedObject>> records_, legs_;
};

// Equal answers alone could come from a fetch that loads all rows and filters them in memory. The
// query builder is therefore asked as well whether SQL took over the whole condition.
TEST_F(PredicateTranslation, EveryFormatGivesTheSameRowsInSQLAsInMemory) {
    auto store = as<NSPersistentStore>(coordinator_->persistentStores()->firstObject());
    const CDEntityLayout& layout = *CDAccess::layout(*model_->entityNamed("Record"));
    std::size_t nonEmpty = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.format);
        const std::string sql = fetched(c);
        EXPECT_EQ(sql, evaluated(c, *all()));
        nonEmpty += sql != "[]";
        if (c.translated) {
            // A new builder for each case, so nothing from one query carries over to the next.
            CDQueryBuilder builder(layout, *CDAccess::backend(*store));
            // The residual is the part of a predicate that SQL cannot answer; null means that
            // nothing is left over. The SELF MATCHES case is marked as not translated and skips
            // this check.
            EXPECT_EQ(builder.build(c.make(), nullptr).residual, nullptr) << "left to memory";
        }
    }
    // Two sides that both find nothing agree as well, so more than half of the cases must give
    // something else than an empty list.
    EXPECT_GT(nonEmpty, cases().size() / 2);  // the rows exercise the formats
}

TEST_F(PredicateTranslation, UnsavedChangesCountTheSameWay) {
    // An update, a deletion and an insertion, none of them saved.
    records_[0]->setValueForKey(NSStr("zürich"), "text");
    records_[0]->setValueForKey(NSBool(false), "isRead");
    records_[2]->setValueForKey(nullptr, "synchronizedCoreData");
    // The deleted record stays in records_, so a fetch that still returned it would show its
    // number 4.
    context_->deleteObject(records_[4]);
    // Not added to records_, so it appears as "new" on both sides whenever a predicate matches it.
    auto fresh = NSEntityDescription::insertNewObjectForEntityForName("Record", context_);
    for (const auto& key : {"reference", "pnr", "text", "userName", "messageTitle"})
        fresh->setValueForKey(NSStr("PNR1"), key);
    // Together with the leg below this makes the new record match several of the cases. Attributes
    // that are not set here stay nil, which tests missing values on an object that has no row yet.
    fresh->setValueForKey(NSNum(10), "legRef");
    fresh->setValueForKey(NSBool(false), "isRead");
    fresh->setValueForKey(legs_[0], "route");
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.format);
        // The table still holds the old state, so the fetch agrees with memory only if it takes
        // the context's pending changes into account.
        EXPECT_EQ(fetched(c), evaluated(c, *all()));
    }
    // One record deleted and one inserted: 6 - 1 + 1 is 6 again, the size of records_, which still
    // lists the deleted one.
    EXPECT_EQ(all()->count(), records_.size());
}

TEST_F(PredicateTranslation, AKeyPathTheEntityDoesNotHaveRaises) {
    auto request = NSFetchRequest::fetchRequestWithEntityName("Record");
    // The format itself is valid and can be parsed without an entity. The unknown key only comes
    // to light when the request is executed, so that is the call expected to raise.
    request->setPredicate(NSPredicate::predicateWithFormat("nothing == 1"));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
    // Here the first step of the path exists and the second does not, so each step has to be
    // checked against the entity it leads to.
    request->setPredicate(NSPredicate::predicateWithFormat("route.nothing == 1"));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
    // Cleared so that only the sort key can be the reason for the next exception.
    request->setPredicate(nullptr);
    // The space belongs to the key: " legRef" is not trimmed to the attribute's name and has to
    // raise like any unknown key.
    request->setSortDescriptors(NSArr({NSSortDescriptor::sortDescriptorWithKey(" legRef", true)}));
    EXPECT_RAISES(NSInvalidArgumentException, (void)context_->executeFetchRequest(request, nullptr));
}

}  // namespace
