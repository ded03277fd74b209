// Fetched-results controllers: the events a delegate receives for inserts,
// deletes, moves, updates and section changes, through a save of the
// controller's own context and through another context's save merged into
// it, for the two configurations of the list screens (active bookings, one
// per section; the travel history, one section per reservation); results,
// paths and index titles; a controller without a delegate; a reset.
#include <gtest/gtest.h>

#include <functional>

#include "CoreDataTestSupport.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"

namespace {

using Texts = std::vector<std::string>;

// Counts days from the reference date, so day(2.5) is 216000 seconds and lies between day(2) and
// day(3). The tests depend only on the order of these dates.
std::shared_ptr<NSDate> day(double days) { return NSDate::dateWithTimeIntervalSinceReferenceDate(days * 86400); }

std::shared_ptr<NSAttributeDescription> attribute(const std::string& name, NSAttributeType type) {
    return NSAttributeDescription::attributeWithName(name, type);
}

// The entities of the two list screens, as the app's model has them.
std::shared_ptr<NSManagedObjectModel> listModel() {
    auto booking = std::make_shared<NSEntityDescription>();
    booking->setName("Booking");
    booking->setProperties(
        {attribute("reference", NSStringAttributeType), attribute("isTraveled", NSBooleanAttributeType),
         attribute("firstDepartureLocalDateTime", NSDateAttributeType), attribute("tripType", NSStringAttributeType)});
    auto summary = std::make_shared<NSEntityDescription>();
    summary->setName("ArchivedBookingSummary");
    // The order is a 16-bit integer, which is why addFlight and the history cases make its values
    // with numberWithShort.
    summary->setProperties({attribute("pnr", NSStringAttributeType), attribute("order", NSInteger16AttributeType),
                            attribute("departureScheduledLocalDateTime", NSDateAttributeType)});
    auto model = std::make_shared<NSManagedObjectModel>();
    model->setEntities({booking, summary});
    return model;
}

// Records what a controller tells its delegate, one line per call, naming
// objects by the label attribute.
class EventRecorder : public NSFetchedResultsControllerDelegate {
public:
    // The label is the key of an attribute that each reported object must have a value for, since
    // the text is taken from it without a null check.
    explicit EventRecorder(std::string label) : label_(std::move(label)) {}

    void controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller) override {
        lines.push_back("will");
        // Notes how many objects the controller already shows when it announces a change, which
        // tells whether the results are replaced before or after the announcement.
        objectsAtWill = controller->fetchedObjects()->count();
    }
    void controllerDidChangeSection(const std::shared_ptr<NSFetchedResultsController>&,
                                    const std::shared_ptr<NSFetchedResultsSectionInfo>& info, std::size_t index,
                                    NSFetchedResultsChangeType type) override {
        // The index comes before the name, which matters when names are numbers: "section insert 2
        // 3" is the section named 3, inserted at index 2.
        lines.push_back(std::string("section ") + kind(type) + " " + std::to_string(index) + " " + info->name());
    }
    void controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>&,
                                   const std::shared_ptr<NSManagedObject>& object,
                                   const std::shared_ptr<NSIndexPath>& from, NSFetchedResultsChangeType type,
                                   const std::shared_ptr<NSIndexPath>& to) override {
        // The paths given show the kind of event: a delete has only the left one, an insert only
        // the right one, and moves and updates have both, as in "move 0/0 -> 2/0 A".
        std::string line = kind(type);
        if (from) line += " " + path(from);
        if (from && to) line += " ->";
        if (to) line += " " + path(to);
        lines.push_back(line + " " + object->valueForKey(label_)->descriptionText());
    }
    void controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>&) override {
        lines.push_back("did");
    }
    std::shared_ptr<NSString> controllerSectionIndexTitleForSectionName(
        const std::shared_ptr<NSFetchedResultsController>&, const std::string& name) override {
        // Answers only when a test switches indexTitles on; with the section name abc the title is
        // then "#abc".
        return indexTitles ? NSStr("#" + name) : nullptr;
    }

    Texts lines;
    std::size_t objectsAtWill = 0;
    bool indexTitles = false;

private:
    // The switch has no default, so compilers can warn when an enumerator is not handled; the
    // return after it is for values outside the enumeration.
    static const char* kind(NSFetchedResultsChangeType type) {
        switch (type) {
            case NSFetchedResultsChangeInsert:
                return "insert";
            case NSFetchedResultsChangeDelete:
                return "delete";
            case NSFetchedResultsChangeMove:
                return "move";
            case NSFetchedResultsChangeUpdate:
                return "update";
        }
        return "?";
    }
    static std::string path(const std::shared_ptr<NSIndexPath>& p) {
        // Section first, then row, both from 0: "2/0" is the first row of the third section.
        return std::to_string(p->section()) + "/" + std::to_string(p->row());
    }
    std::string label_;
};

// How the changes reach the controller's context.
enum class Delivery { SavedInTheSameContext, MergedFromAnotherContext };

// A store with the list model, a main context (the controller's) and a
// background context on the same coordinator.
class ListStore {
public:
    // Opens the store before any context is made. A fatal ASSERT cannot be used in a constructor,
    // so a failure to open is only recorded here and shows again in the saves that follow.
    ListStore() {
        model_ = listModel();
        coordinator_ = NSPersistentStoreCoordinator::initWithManagedObjectModel(model_);
        std::shared_ptr<NSError> error;
        EXPECT_TRUE(coordinator_->addPersistentStoreWithType(
            NSSQLiteStoreType, nullptr, NSURL::fileURLWithPath(folder_.path() + "/List.sqlite"), nullptr, &error))
            << (error ? error->descriptionText() : "");
        main = newContext();
        background = newContext();
    }

    std::shared_ptr<NSManagedObjectContext> newContext() {
        auto context = std::make_shared<NSManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator_);
        return context;
    }

    // A failing ASSERT returns from this helper only; its callers carry on.
    static void save(const std::shared_ptr<NSManagedObjectContext>& context) {
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(context->save(&error)) << (error ? error->descriptionText() : "");
    }

    // Runs change in the context the delivery names and brings its save to the main context.
    void apply(Delivery delivery, const std::function<void(const std::shared_ptr<NSManagedObjectContext>&)>& change) {
        // The change is saved where the controller looks, so no notification has to be carried
        // over.
        if (delivery == Delivery::SavedInTheSameContext) {
            change(main);
            save(main);
            return;
        }
        // The observer stores the save's notification here and is limited to the background
        // context as sender, so a save of the main context is not picked up. With no queue given,
        // the block runs while the notification is posted, so the variable is set when save
        // returns.
        std::shared_ptr<NSNotification> saved;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSManagedObjectContextDidSaveNotification, background, nullptr,
            [&saved](const std::shared_ptr<NSNotification>& note) { saved = note; });
        change(background);
        save(background);
        // The block refers to a local variable, so it must be taken out of the notification centre
        // before this function returns.
        NSNotificationCenter::defaultCenter()->removeObserver(token);
        // Without this merge the main context would not hear of the save: both contexts share the
        // coordinator, but not their objects. No notification means there is nothing to merge.
        if (saved) main->mergeChangesFromContextDidSaveNotification(saved);
    }

    // Declared first and so destroyed last, after the contexts and the coordinator that use the
    // file in it.
    TemporaryFolder folder_{"wayminder-frc"};
    std::shared_ptr<NSManagedObjectModel> model_;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator_;
    std::shared_ptr<NSManagedObjectContext> main, background;
};

using Context = std::shared_ptr<NSManagedObjectContext>;

// Expects exactly one match and records a failure otherwise. With several the first is returned,
// with none null, and the callers use the result unchecked.
std::shared_ptr<NSManagedObject> find(const Context& context, const std::string& entity, const std::string& key,
                                      const std::string& value) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    // %K inserts the key as an attribute name, while %@ inserts the value as a constant. With %@
    // for both, two texts would be compared and no attribute would be read.
    request->setPredicate(NSPredicate::predicateWithFormat("%K == %@", key.c_str(), value.c_str()));
    std::shared_ptr<NSError> error;
    auto results = context->executeFetchRequest(request, &error);
    EXPECT_TRUE(results && results->count() == 1) << entity << " " << value;
    return results && results->count() ? as<NSManagedObject>(results->firstObject()) : nullptr;
}

// Leaves the booking unsaved, so callers decide when and through which context it reaches the
// store.
void addBooking(const Context& context, const std::string& reference, double departure, bool traveled = false) {
    auto booking = NSEntityDescription::insertNewObjectForEntityForName("Booking", context);
    booking->setValueForKey(NSStr(reference), "reference");
    booking->setValueForKey(day(departure), "firstDepartureLocalDateTime");
    // Written for untravelled bookings too, so that the predicate isTraveled == NO has a value to
    // compare. The tripType is left unset, which lets a case change it without touching the order
    // or the filter.
    booking->setValueForKey(NSBool(traveled), "isTraveled");
}
// The lookup runs in the context passed in, so the object that a case changes belongs to the
// context that is saved afterwards.
std::shared_ptr<NSManagedObject> booking(const Context& context, const std::string& reference) {
    return find(context, "Booking", "reference", reference);
}

void addFlight(const Context& context, const std::string& pnr, int order, double departure) {
    auto flight = NSEntityDescription::insertNewObjectForEntityForName("ArchivedBookingSummary", context);
    flight->setValueForKey(NSStr(pnr), "pnr");
    // The narrowing cast is harmless for the small reservation numbers used here; a number above
    // 32767 would not fit the attribute.
    flight->setValueForKey(NSNumber::numberWithShort(static_cast<short>(order)), "order");
    flight->setValueForKey(day(departure), "departureScheduledLocalDateTime");
}
std::shared_ptr<NSManagedObject> flight(const Context& context, const std::string& pnr) {
    return find(context, "ArchivedBookingSummary", "pnr", pnr);
}

// Builds an ascending sort from a comma-separated list, the first key deciding.
// "order,departureScheduledLocalDateTime" gives a descriptor for order and then one for the
// departure. Blanks are not trimmed, so a space after the comma would become part of the key.
std::shared_ptr<NSFetchRequest> sortedRequest(const std::string& entity, const std::string& keys,
                                              std::shared_ptr<NSPredicate> predicate) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(std::move(predicate));
    std::vector<id> descriptors;
    std::string rest = keys;
    // Each pass takes the text before the first comma, then erases it together with the comma. The
    // loop ends when no comma is left.
    for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
        descriptors.push_back(NSSortDescriptor::sortDescriptorWithKey(rest.substr(0, comma), true));
    // What remains is the last key, or the only one when the list has no comma.
    descriptors.push_back(NSSortDescriptor::sortDescriptorWithKey(rest, true));
    request->setSortDescriptors(NSArray::arrayWithObjects(std::move(descriptors)));
    // The controllers in these tests thus work on results that are loaded in batches.
    request->setFetchBatchSize(20);
    return request;
}

// The active bookings: one section per booking.
std::shared_ptr<NSFetchedResultsController> activeBookings(const Context& context) {
    // The section key is the reference although the departure decides the order. That works
    // because each booking has its own reference, so no section can be torn apart by the sort; two
    // bookings sharing one reference could end up apart.
    return NSFetchedResultsController::initWithFetchRequest(
        sortedRequest("Booking", "firstDepartureLocalDateTime,reference",
                      NSPredicate::predicateWithFormat("(isTraveled == NO)")),
        context, "reference", "CoreDataKit-Cache-BookingMO");
}

// The travel history: one section per reservation.
std::shared_ptr<NSFetchedResultsController> history(const Context& context) {
    // The order attribute is both the first sort key and the section key, so the flights of a
    // reservation stand next to each other and form one section. Within it the departure decides.
    return NSFetchedResultsController::initWithFetchRequest(
        sortedRequest("ArchivedBookingSummary", "order,departureScheduledLocalDateTime", nullptr), context, "order");
}

// "name: label label | name: label" for the controller's sections.
std::string sectionsText(const NSFetchedResultsController& controller, const std::string& label) {
    // Two sections might read "1: x1 x2 | 2: y1". A section without a name starts with the bare
    // colon, as in ": A B", and a controller without sections gives an empty text.
    std::string out;
    for (const auto& section : controller.sections()) {
        if (!out.empty()) out += " | ";
        out += section->name() + ":";
        for (const auto& object : *section->objects()) out += " " + object->valueForKey(label)->descriptionText();
    }
    return out;
}

// One row of a test table: the change to make, the recorder lines it must cause, in order, and the
// sections as sectionsText shows them afterwards. An empty events list means that the delegate
// hears nothing, not even "will" and "did".
struct EventCase {
    const char* name;
    std::function<void(const Context&)> change;
    Texts events;
    std::string sectionsAfter;
};

// Runs every case through both deliveries, each on a fresh store set up by
// seed, and compares the events and the sections that follow.
void runCases(const std::vector<EventCase>& cases, const std::function<void(const Context&)>& seed,
              const std::function<std::shared_ptr<NSFetchedResultsController>(const Context&)>& makeController,
              const std::string& label) {
    for (Delivery delivery : {Delivery::SavedInTheSameContext, Delivery::MergedFromAnotherContext}) {
        for (const auto& c : cases) {
            // Names the case and the delivery in each failure message, since all cases share the
            // same two EXPECT lines.
            SCOPED_TRACE(std::string(c.name) +
                         (delivery == Delivery::SavedInTheSameContext ? " (same context)" : " (merged)"));
            ListStore store;
            // The seed is saved before the controller exists. The background context can then find
            // the objects in the store, and the seeding itself causes no events.
            seed(store.main);
            ListStore::save(store.main);
            auto controller = makeController(store.main);
            // The local variable keeps the recorder alive for the whole case. The controller does
            // not, as the test with a released delegate further down shows.
            auto recorder = std::make_shared<EventRecorder>(label);
            // Set before the fetch, because a controller without a delegate does not follow
            // changes.
            controller->setDelegate(recorder);
            std::shared_ptr<NSError> error;
            // A failure here returns from runCases, so the remaining cases are not run either.
            ASSERT_TRUE(controller->performFetch(&error));
            store.apply(delivery, c.change);
            // The order of the lines counts too: section deletes, section inserts, then object
            // deletes, inserts, moves and updates, between "will" and "did".
            EXPECT_EQ(recorder->lines, c.events);
            EXPECT_EQ(sectionsText(*controller, label), c.sectionsAfter);
        }
    }
}

}  // namespace

// Starts from A, B and C on days 1, 2 and 3, with the travelled T outside the results. Deletes and
// left-hand paths use positions before the change, inserts and right-hand paths positions after
// it. Sections are matched by name: when A moves behind C its section keeps its name, so only the
// object is reported, but renaming B to BB deletes one section and inserts another.
TEST(FetchedResultsController, ActiveBookingsOnePerSection) {
    const std::vector<EventCase> cases = {
        {"a new booking between two",
         [](const Context& c) { addBooking(c, "D", 2.5); },
         {"will", "section insert 2 D", "insert 2/0 D", "did"},
         "A: A | B: B | D: D | C: C"},
        {"a deleted booking",
         [](const Context& c) { c->deleteObject(booking(c, "B")); },
         {"will", "section delete 1 B", "delete 1/0 B", "did"},
         "A: A | C: C"},
        {"a later departure moves a booking",
         [](const Context& c) { booking(c, "A")->setValueForKey(day(4), "firstDepartureLocalDateTime"); },
         {"will", "move 0/0 -> 2/0 A", "did"},
         "B: B | C: C | A: A"},
        {"a change that keeps the order is an update",
         [](const Context& c) { booking(c, "B")->setValueForKey(NSStr("return"), "tripType"); },
         {"will", "update 1/0 -> 1/0 B", "did"},
         "A: A | B: B | C: C"},
        {"a new departure that keeps the order is an update",
         [](const Context& c) { booking(c, "B")->setValueForKey(day(2.5), "firstDepartureLocalDateTime"); },
         {"will", "update 1/0 -> 1/0 B", "did"},
         "A: A | B: B | C: C"},
        {"a travelled booking leaves",
         [](const Context& c) { booking(c, "B")->setValueForKey(NSBool(true), "isTraveled"); },
         {"will", "section delete 1 B", "delete 1/0 B", "did"},
         "A: A | C: C"},
        {"a booking that is no longer travelled comes back",
         [](const Context& c) { booking(c, "T")->setValueForKey(NSBool(false), "isTraveled"); },
         {"will", "section insert 0 T", "insert 0/0 T", "did"},
         "T: T | A: A | B: B | C: C"},
        {"a new reference is a new section",
         [](const Context& c) { booking(c, "B")->setValueForKey(NSStr("BB"), "reference"); },
         {"will", "section delete 1 B", "section insert 1 BB", "move 1/0 -> 1/0 BB", "did"},
         "A: A | BB: BB | C: C"},
        {"changes outside the results tell nothing",
         [](const Context& c) {
             // Three changes the filter keeps out: T is travelled before and after, U is inserted
             // as travelled, and the flight is of another entity. The controller must not even
             // open a batch with "will".
             booking(c, "T")->setValueForKey(NSStr("return"), "tripType");
             addBooking(c, "U", 0.5, true);
             addFlight(c, "A", 1, 1);
         },
         {},
         "A: A | B: B | C: C"},
        {"several changes in one batch",
         [](const Context& c) {
             // Deleting A shifts B from 1/0 to 0/0. B is still reported as an update, since its
             // place relative to the remaining bookings is the same. C shifts as well but was not
             // changed, so it gets no event.
             c->deleteObject(booking(c, "A"));
             // Day 5 is after C, so E gets index 2 in the new results, where A no longer counts.
             addBooking(c, "E", 5);
             booking(c, "B")->setValueForKey(NSStr("return"), "tripType");
         },
         {"will", "section delete 0 A", "section insert 2 E", "delete 0/0 A", "insert 2/0 E", "update 1/0 -> 0/0 B",
          "did"},
         "B: B | C: C | E: E"},
        {"of two changed bookings the one whose departure changed moves",
         [](const Context& c) {
             // C goes from day 3 to day 0.5, in front of A. That pushes A from 0/0 to 1/0, but A's
             // own sort values are unchanged, so A is an update and C the move.
             booking(c, "C")->setValueForKey(day(0.5), "firstDepartureLocalDateTime");
             booking(c, "A")->setValueForKey(NSStr("return"), "tripType");
         },
         {"will", "move 2/0 -> 0/0 C", "update 0/0 -> 1/0 A", "did"},
         "C: C | A: A | B: B"},
        {"of two changed neighbours the one whose departure changed moves",
         [](const Context& c) {
             // When two neighbours swap, either could be said to have passed the other, and
             // positions alone cannot tell. The expected move is B, whose departure changed; A is
             // an update even though its path changes.
             booking(c, "B")->setValueForKey(day(0.5), "firstDepartureLocalDateTime");
             booking(c, "A")->setValueForKey(NSStr("return"), "tripType");
         },
         {"will", "move 1/0 -> 0/0 B", "update 0/0 -> 1/0 A", "did"},
         "B: B | A: A | C: C"},
        {"equal departures are ordered by reference",
         [](const Context& c) { booking(c, "C")->setValueForKey(day(1), "firstDepartureLocalDateTime"); },
         {"will", "move 2/0 -> 1/0 C", "did"},
         "A: A | C: C | B: B"},
    };
    runCases(
        cases,
        [](const Context& c) {
            // The whole days leave room for the cases: 0.5 falls before A and 2.5 between B and C.
            // A departure moved to day 1 ties with A, and the reference then puts C second.
            addBooking(c, "A", 1);
            addBooking(c, "B", 2);
            addBooking(c, "C", 3);
            // Day 0 is earlier than the others, so T takes index 0 as soon as it is no longer
            // travelled.
            addBooking(c, "T", 0, true);
        },
        activeBookings, "reference");
}

// Sections are named after the order number, so "section delete 1 2" removes the section named 2
// at index 1. A section event comes only with a reservation's first or last flight: x2 leaving for
// reservation 2 is a plain move, because x1 stays behind and y1 is already there.
TEST(FetchedResultsController, TravelHistoryOneSectionPerReservation) {
    const std::vector<EventCase> cases = {
        {"a flight joins a reservation",
         [](const Context& c) { addFlight(c, "x3", 1, 3); },
         {"will", "insert 0/2 x3", "did"},
         "1: x1 x2 x3 | 2: y1"},
        {"an earlier flight joins a reservation",
         [](const Context& c) { addFlight(c, "x0", 1, 0); },
         {"will", "insert 0/0 x0", "did"},
         "1: x0 x1 x2 | 2: y1"},
        {"a new reservation",
         [](const Context& c) { addFlight(c, "z1", 3, 9); },
         {"will", "section insert 2 3", "insert 2/0 z1", "did"},
         "1: x1 x2 | 2: y1 | 3: z1"},
        {"the last flight of a reservation goes",
         [](const Context& c) { c->deleteObject(flight(c, "y1")); },
         {"will", "section delete 1 2", "delete 1/0 y1", "did"},
         "1: x1 x2"},
        {"a new departure reorders a reservation",
         [](const Context& c) { flight(c, "x1")->setValueForKey(day(4), "departureScheduledLocalDateTime"); },
         {"will", "move 0/0 -> 0/1 x1", "did"},
         "1: x2 x1 | 2: y1"},
        {"a flight moves to another reservation",
         [](const Context& c) { flight(c, "x2")->setValueForKey(NSNumber::numberWithShort(2), "order"); },
         {"will", "move 0/1 -> 1/0 x2", "did"},
         "1: x1 | 2: x2 y1"},
        {"a reservation's only flight moves to a new one",
         [](const Context& c) { flight(c, "y1")->setValueForKey(NSNumber::numberWithShort(0), "order"); },
         {"will", "section delete 1 2", "section insert 0 0", "move 1/0 -> 0/0 y1", "did"},
         "0: y1 | 1: x1 x2"},
        {"an update after a new reservation before it",
         [](const Context& c) {
             // The new reservation 0 sorts first and pushes the other sections back by one.
             addFlight(c, "w1", 0, 7);
             // Day 6 changes a sort value, but y1 is alone in its section and stays behind x2. It
             // is an update, and its path goes from 1/0 to 2/0 only because of the section in
             // front.
             flight(c, "y1")->setValueForKey(day(6), "departureScheduledLocalDateTime");
         },
         {"will", "section insert 0 0", "insert 0/0 w1", "update 1/0 -> 2/0 y1", "did"},
         "0: w1 | 1: x1 x2 | 2: y1"},
    };
    runCases(
        cases,
        [](const Context& c) {
            // Reservation 1 has two flights, so one can leave or change places while its section
            // stays.
            addFlight(c, "x1", 1, 1);
            addFlight(c, "x2", 1, 2);
            // The only flight of reservation 2, so deleting it or giving it another order makes
            // the section disappear.
            addFlight(c, "y1", 2, 5);
        },
        history, "pnr");
}

// Another context's save that is not merged changes nothing until the
// controller's context refreshes the object.
TEST(FetchedResultsController, ARefreshedObjectIsFollowed) {
    // Each change is to A and leaves its reference alone, because the loop below looks A up again
    // by that reference in the main context.
    const std::vector<EventCase> cases = {
        {"a later departure",
         [](const Context& c) { booking(c, "A")->setValueForKey(day(4), "firstDepartureLocalDateTime"); },
         {"will", "move 0/0 -> 2/0 A", "did"},
         "B: B | C: C | A: A"},
        {"travelled",
         [](const Context& c) { booking(c, "A")->setValueForKey(NSBool(true), "isTraveled"); },
         {"will", "section delete 0 A", "delete 0/0 A", "did"},
         "B: B | C: C"},
        {"another trip type",
         [](const Context& c) { booking(c, "A")->setValueForKey(NSStr("return"), "tripType"); },
         {"will", "update 0/0 -> 0/0 A", "did"},
         "A: A | B: B | C: C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListStore store;
        // Only the first element names its type; the other braces are converted to the same pair
        // of const char* and double.
        for (auto [reference, departure] : {std::pair{"A", 1.0}, {"B", 2.0}, {"C", 3.0}})
            addBooking(store.main, reference, departure);
        ListStore::save(store.main);
        auto controller = activeBookings(store.main);
        auto recorder = std::make_shared<EventRecorder>("reference");
        controller->setDelegate(recorder);
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(controller->performFetch(&error));
        c.change(store.background);
        ListStore::save(store.background);
        // The save has reached the store but not the main context, so the controller has had
        // nothing to react to.
        EXPECT_TRUE(recorder->lines.empty());
        // Passing false drops the values the main context holds for A instead of merging them, so
        // the saved ones are read from the store. The controller then reports the difference as it
        // would for a merge.
        store.main->refreshObject(booking(store.main, "A"), false);
        EXPECT_EQ(recorder->lines, c.events);
        EXPECT_EQ(sectionsText(*controller, "reference"), c.sectionsAfter);
    }
}

TEST(FetchedResultsController, ResultsPathsAndIndexTitles) {
    ListStore store;
    addBooking(store.main, "abc", 1);
    // The title is the first character and not the first byte: Ä takes two bytes in UTF-8 and must
    // come out whole.
    addBooking(store.main, "Äpfel", 2);
    addBooking(store.main, "", 3);
    ListStore::save(store.main);
    auto controller = activeBookings(store.main);
    // Creating the controller fetches nothing: until performFetch the results are null, not an
    // empty array, and there are no sections.
    EXPECT_EQ(controller->fetchedObjects(), nullptr);
    EXPECT_TRUE(controller->sections().empty());
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(controller->performFetch(&error));
    EXPECT_EQ(controller->cacheName(), "CoreDataKit-Cache-BookingMO");
    ASSERT_EQ(controller->sections().size(), 3u);
    EXPECT_EQ(controller->sections()[0]->indexTitle(), "A");
    EXPECT_EQ(controller->sections()[1]->indexTitle(), "Ä");
    EXPECT_EQ(controller->sections()[2]->indexTitle(), "");
    EXPECT_EQ(controller->sections()[1]->numberOfObjects(), 1u);

    // The row comes first and the section second, so this is row 0 of section 1.
    auto second = controller->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(second->valueForKey("reference")->descriptionText(), "Äpfel");
    EXPECT_TRUE(controller->indexPathForObject(second)->isEqual(NSIndexPath::indexPathForRow(0, 1)));
    // Compares pointers: the flat results and the sections must give the same instance, not two
    // objects for one booking.
    EXPECT_EQ(controller->fetchedObjects()->objectAtIndex(1), second);
    // Each section holds one booking, so row 1 is past its end; on the next line section 3 is past
    // the last index, 2. Both raise instead of returning null.
    EXPECT_RAISES(NSRangeException, controller->objectAtIndexPath(NSIndexPath::indexPathForRow(1, 1)));
    EXPECT_RAISES(NSRangeException, controller->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 3)));
    // Going the other way, an object outside the results is an ordinary case and gives a null
    // path, not an exception.
    auto stranger = NSEntityDescription::insertNewObjectForEntityForName("Booking", store.main);
    EXPECT_EQ(controller->indexPathForObject(stranger), nullptr);

    auto recorder = std::make_shared<EventRecorder>("reference");
    recorder->indexTitles = true;
    controller->setDelegate(recorder);
    // This call asks the delegate directly, so it needs no new fetch.
    EXPECT_EQ(controller->sectionIndexTitleForSectionName("abc"), "#abc");
    // The existing sections were made before the delegate was set. Fetching again builds them
    // anew, and their stored titles then come from the delegate.
    ASSERT_TRUE(controller->performFetch(&error));
    EXPECT_EQ(controller->sections()[0]->indexTitle(), "#abc");
}

// The request has no predicate and no section key, so each booking falls in a single section
// without a name. It is there even with no rows, so code that reads sections()[0] works on an
// empty store.
TEST(FetchedResultsController, WithoutASectionKeyPathThereIsOneSectionEvenWhenEmpty) {
    ListStore store;
    auto controller =
        NSFetchedResultsController::initWithFetchRequest(sortedRequest("Booking", "reference", nullptr), store.main);
    auto recorder = std::make_shared<EventRecorder>("reference");
    controller->setDelegate(recorder);
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(controller->performFetch(&error));
    ASSERT_EQ(controller->sections().size(), 1u);
    EXPECT_EQ(controller->sections()[0]->numberOfObjects(), 0u);
    // B is inserted before A, but the request sorts by reference. The events and their paths
    // therefore follow the new results, A at 0/0 and B at 0/1, and not the order of insertion.
    store.apply(Delivery::SavedInTheSameContext, [](const Context& c) {
        addBooking(c, "B", 1);
        addBooking(c, "A", 2);
    });
    EXPECT_EQ(recorder->lines, (Texts{"will", "insert 0/0 A", "insert 0/1 B", "did"}));
    EXPECT_EQ(recorder->objectsAtWill, 2u);  // the results are new when the delegate is told
    EXPECT_EQ(sectionsText(*controller, "reference"), ": A B");
}

// Without a delegate the controller is a snapshot: neither a merge nor a save in its own context
// changes its results until performFetch is called again.
TEST(FetchedResultsController, WithoutADelegateTheResultsStayAsFetched) {
    ListStore store;
    addFlight(store.main, "x1", 1, 1);
    addFlight(store.main, "x2", 1, 2);
    addFlight(store.main, "y1", 2, 3);
    ListStore::save(store.main);
    auto counter = history(store.main);
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(counter->performFetch(&error));
    EXPECT_EQ(counter->sections().size(), 2u);  // reservations, not flights
    EXPECT_EQ(counter->fetchedObjects()->count(), 3u);

    // The flight would open a third section, so a controller that followed the merge would show 3
    // here.
    store.apply(Delivery::MergedFromAnotherContext, [](const Context& c) { addFlight(c, "z1", 3, 4); });
    EXPECT_EQ(counter->sections().size(), 2u);
    ASSERT_TRUE(counter->performFetch(&error));
    EXPECT_EQ(counter->sections().size(), 3u);

    // A delegate that has gone away is no delegate.
    auto recorder = std::make_shared<EventRecorder>("pnr");
    counter->setDelegate(recorder);
    // This was the only strong reference, so the recorder is destroyed now. The controller must
    // notice that and fall back to keeping its results as they are.
    recorder.reset();
    // The only flight of reservation 3 is deleted, so the count of 3 below shows that the old
    // results were kept.
    store.apply(Delivery::SavedInTheSameContext, [](const Context& c) { c->deleteObject(flight(c, "z1")); });
    EXPECT_EQ(counter->sections().size(), 3u);
}

// A reset makes the context forget its objects, so the controller has to fetch new ones in their
// place. It reports each old object as deleted and each new one as inserted, even though they
// stand for the same bookings.
TEST(FetchedResultsController, AResetFetchesAgainAndReportsEverything) {
    ListStore store;
    addBooking(store.main, "A", 1);
    addBooking(store.main, "B", 2);
    ListStore::save(store.main);
    auto controller = activeBookings(store.main);
    auto recorder = std::make_shared<EventRecorder>("reference");
    controller->setDelegate(recorder);
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(controller->performFetch(&error));
    // Holding the old object keeps its memory in use, so the new one cannot get the same address
    // and the comparison of pointers below means something.
    auto before = controller->fetchedObjects()->firstObject();
    store.main->reset();
    // The sections keep their names, so only the objects are replaced.
    EXPECT_EQ(recorder->lines, (Texts{"will", "delete 0/0 A", "delete 1/0 B", "insert 0/0 A", "insert 1/0 B", "did"}));
    EXPECT_NE(controller->fetchedObjects()->firstObject(), before);
    // The replacement is a live object of the main context, not a leftover from before the reset.
    EXPECT_EQ(as<NSManagedObject>(controller->fetchedObjects()->firstObject())->managedObjectContext(), store.main);
}

// Each of these is refused when the controller is created, not at the first fetch: a request
// without sort descriptors, one that gives identifiers instead of objects, and a missing context.
TEST(FetchedResultsController, RefusesRequestsItCannotFollow) {
    ListStore store;
    auto unsorted = NSFetchRequest::fetchRequestWithEntityName("Booking");
    EXPECT_RAISES(NSInvalidArgumentException, NSFetchedResultsController::initWithFetchRequest(unsorted, store.main));
    // Sorted like a valid request, so that the result type is the only reason left for the
    // refusal.
    auto identifiers = sortedRequest("Booking", "reference", nullptr);
    identifiers->setResultType(NSManagedObjectIDResultType);
    EXPECT_RAISES(NSInvalidArgumentException,
                  NSFetchedResultsController::initWithFetchRequest(identifiers, store.main));
    EXPECT_RAISES(NSInvalidArgumentException, NSFetchedResultsController::initWithFetchRequest(
                                                  sortedRequest("Booking", "reference", nullptr), nullptr));
}
