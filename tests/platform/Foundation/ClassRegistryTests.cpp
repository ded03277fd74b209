// The class registry: lookups by name, the superclass chain by name, the
// factories (plain and from a coder) and the named actions. Registrations last for the process, so every
// class here has a name of its own, prefixed "CRT".
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"

namespace class_registry_tests {

// Car derives from Vehicle as a C++ type too, so an instance of Car passes isKind for both. The
// factory test therefore also needs a check that a made Vehicle is not a Car.
class Vehicle : public NSObject {
public:
    std::string className() const override { return "CRTVehicle"; }
};
class Car : public Vehicle {
public:
    std::string className() const override { return "CRTCar"; }
};

// What the actions saw.
struct Sent {
    // The label given to recordAs, not the selector. Two classes register "honk:", and only the
    // labels "sports honk:" and "car honk:" tell which of the two ran.
    std::string action;
    // As received by the action: sender and event are null when the selector has too few colons to
    // ask for them.
    id target, sender, event;
};
// One log shared by every recorded action in the process. Whoever performs an action must clear it
// first, or entries of an earlier call are counted again.
std::vector<Sent>& sentActions() {
    static std::vector<Sent> sent;
    return sent;
}
// The label is captured by value because the returned function is kept by the registry and runs
// long after the argument is gone. It takes all three parameters whatever the selector, so the log
// shows what was passed and what was withheld.
NSClassActionFunction recordAs(const std::string& label) {
    return [label](const id& target, const id& sender, const id& event) {
        sentActions().push_back({label, target, sender, event});
    };
}

// A small hierarchy, registered once: CRTSportsCar -> CRTCar -> CRTVehicle -> NSObject (unregistered).
void registerVehicles() {
    // A second registration of the same name raises, so the static initializer runs this body once
    // per process. Each test can then call registerVehicles first and still work alone or in
    // another order.
    static const bool registered = [] {
        // The subclass comes first: superclasses are found by name when asked.
        NSRegisterClass(
            {.name = "CRTSportsCar", .superclassName = "CRTCar", .actions = {{"honk:", recordAs("sports honk:")}}});
        // The three selectors have one, zero and two colons. CRTSportsCar registers only "honk:"
        // itself, so it can reach the other two only through this class.
        NSRegisterClass({.name = "CRTCar",
                         .superclassName = "CRTVehicle",
                         .factory = [] { return std::make_shared<Car>(); },
                         .actions = {{"honk:", recordAs("car honk:")},
                                     {"openDoors", recordAs("car openDoors")},
                                     {"steer:withEvent:", recordAs("car steer:withEvent:")}}});
        // Names a superclass that is not registered, which is allowed. The chain of class pointers
        // ends here, while the name "NSObject" remains available.
        NSRegisterClass({.name = "CRTVehicle", .superclassName = "NSObject", .factory = [] {
                             return std::make_shared<Vehicle>();
                         }});
        return true;
    }();
    (void)registered;
}

TEST(ClassRegistry, LooksClassesUpByTheirExactName) {
    registerVehicles();
    struct Case {
        std::string name;
        bool found;
    };
    for (const Case& c : std::vector<Case>{
             {"CRTCar", true},
             {"CRTVehicle", true},
             {"CRTSportsCar", true},
             {"crtcar", false},   // names are case-sensitive
             {"CRTCar ", false},  // and exact
             {"CRT", false},
             {"NSObject", false},  // the system registers nothing
             {"CRTNeverRegistered", false},
             {"", false},
         }) {
        // The returned pointer is the class's identity: later lookups, by plain or by NSString
        // name, are compared with it directly.
        const NSClass* found = NSClassFromString(c.name);
        EXPECT_EQ(found != nullptr, c.found) << '"' << c.name << '"';
        // The names expected to be missing give null, so the checks on the class itself must be
        // skipped for them.
        if (found) {
            EXPECT_EQ(found->name(), c.name);
            EXPECT_EQ(NSStringFromClass(found)->text(), c.name);
            // Every lookup answers the same class.
            EXPECT_EQ(NSClassFromString(NSString::stringWithText(c.name)), found);
        }
    }
    // The typed null pointer selects the NSString overload. A null name finds no class, and the
    // line after checks that a null class has no name.
    EXPECT_EQ(NSClassFromString(std::shared_ptr<NSString>()), nullptr);
    EXPECT_EQ(NSStringFromClass(nullptr), nullptr);
}

TEST(ClassRegistry, FollowsTheSuperclassChainByName) {
    registerVehicles();
    const NSClass* sports = NSClassFromString("CRTSportsCar");
    ASSERT_NE(sports, nullptr);
    std::vector<std::string> chain;
    // The walk stops at the first null superclass, which is that of CRTVehicle. "NSObject"
    // therefore never enters the chain.
    for (const NSClass* c = sports; c; c = c->superclass()) chain.push_back(c->name());
    EXPECT_EQ(chain, (std::vector<std::string>{"CRTSportsCar", "CRTCar", "CRTVehicle"}));
    // The root's superclass is not registered: its name is kept, the class is null.
    EXPECT_EQ(NSClassFromString("CRTVehicle")->superclassName(), "NSObject");
    EXPECT_EQ(NSClassFromString("CRTVehicle")->superclass(), nullptr);

    struct Case {
        const char* subclass;
        const char* ancestor;
        bool expected;
    };
    // A class counts as its own subclass. "NSObject" matches by name although no class of that
    // name is registered. The relation only runs upwards, so CRTCar is not a subclass of
    // CRTSportsCar, and an empty name matches nothing.
    for (const Case& c : std::vector<Case>{
             {"CRTSportsCar", "CRTSportsCar", true},
             {"CRTSportsCar", "CRTCar", true},
             {"CRTSportsCar", "CRTVehicle", true},
             {"CRTSportsCar", "NSObject", true},
             {"CRTVehicle", "CRTCar", false},
             {"CRTCar", "CRTSportsCar", false},
             {"CRTCar", "", false},
             {"CRTCar", "NSProxy", false},
         }) {
        // The lookup is dereferenced unchecked, so the subclass column may hold only names that
        // registerVehicles has registered.
        EXPECT_EQ(NSClassFromString(c.subclass)->isSubclassOfClassNamed(c.ancestor), c.expected)
            << c.subclass << " of " << c.ancestor;
    }
}

TEST(ClassRegistry, FactoryMakesANewInstanceEachTime) {
    registerVehicles();
    // Both instances stay alive until they are compared. Were the first released before the second
    // was made, its address could be reused and the comparison would prove nothing.
    const id first = NSClassFromString("CRTCar")->instantiate();
    const id second = NSClassFromString("CRTCar")->instantiate();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(isKind<Car>(first));
    EXPECT_TRUE(isKind<Vehicle>(NSClassFromString("CRTVehicle")->instantiate()));
    EXPECT_FALSE(isKind<Car>(NSClassFromString("CRTVehicle")->instantiate()));
    // A class without a factory is not made by name (nor by its superclass's factory).
    EXPECT_EQ(NSClassFromString("CRTSportsCar")->instantiate(), nullptr);
}

// A coder holding one integer, "seats".
class SeatsCoder : public NSCoder {
public:
    explicit SeatsCoder(long seats) : seats_(seats) {}
    bool containsValueForKey(std::string_view key) const override { return key == "seats"; }
    // Other keys read as 0, so a factory asking for the wrong key would give a Bus with 0 seats
    // and fail the comparison with 52.
    long decodeIntegerForKey(std::string_view key) override { return key == "seats" ? seats_ : 0; }

private:
    long seats_;
};

class Bus : public Vehicle {
public:
    // In seats(seats) the outer name is the member and the inner one the parameter.
    explicit Bus(long seats) : seats(seats) {}
    std::string className() const override { return "CRTBus"; }
    long seats;
};

TEST(ClassRegistry, CoderFactoryMakesTheClassFromACoderAndIsNotInherited) {
    registerVehicles();
    // These classes are used by this test alone, so they are registered here, behind the same
    // once-only guard as in registerVehicles.
    static const bool registered = [] {
        NSRegisterClass({.name = "CRTBus", .superclassName = "CRTVehicle", .coderFactory = [](NSCoder& coder) {
                             return std::make_shared<Bus>(coder.decodeIntegerForKey("seats"));
                         }});
        // Has neither factory, so a non-null result from it could only have come from CRTBus.
        NSRegisterClass({.name = "CRTDoubleDecker", .superclassName = "CRTBus"});
        return true;
    }();
    (void)registered;
    SeatsCoder coder(52);
    const NSClass* bus = NSClassFromString("CRTBus");
    // The && keeps a failed lookup from being dereferenced, and the assertion ends the test before
    // bus is used further.
    ASSERT_TRUE(bus && bus->hasCoderFactory());
    auto made = as<Bus>(bus->instantiateWithCoder(coder));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->seats, 52);
    EXPECT_EQ(bus->instantiate(), nullptr) << "no plain factory";
    // A class made only by plain init, and a subclass of one made from a coder, give nil.
    EXPECT_FALSE(NSClassFromString("CRTCar")->hasCoderFactory());
    // CRTCar has a plain factory, but it does not stand in when a coder is given, just as the
    // coder factory of CRTBus does not serve instantiate.
    EXPECT_EQ(NSClassFromString("CRTCar")->instantiateWithCoder(coder), nullptr);
    EXPECT_FALSE(NSClassFromString("CRTDoubleDecker")->hasCoderFactory());
    EXPECT_EQ(NSClassFromString("CRTDoubleDecker")->instantiateWithCoder(coder), nullptr);
}

TEST(ClassRegistry, ActionsTakeTheArgumentsTheirNamesAskForAndAreInherited) {
    registerVehicles();
    const NSClass* sports = NSClassFromString("CRTSportsCar");
    const id target = std::make_shared<Car>();
    const id sender = std::make_shared<Vehicle>();
    const id event = std::make_shared<Vehicle>();
    struct Case {
        const char* selector;
        const char* ran;  // nullptr: no such action
        // The number of colons in the selector, which decides how many of sender and event are
        // handed on.
        unsigned arguments;
    };
    for (const Case& c : std::vector<Case>{
             {"honk:", "sports honk:", 1},  // the nearest class's action wins
             {"openDoors", "car openDoors", 0},
             {"steer:withEvent:", "car steer:withEvent:", 2},
             {"honk", nullptr, 0},  // colons are part of the name
             {"fly:", nullptr, 0},
             {"", nullptr, 0},
         }) {
        // The log still holds the previous case's entry, and the size check below expects exactly
        // one.
        sentActions().clear();
        // The search starts at CRTSportsCar and goes up. "honk:" is found at once, while
        // "openDoors" and "steer:withEvent:" come from CRTCar.
        const NSClassAction* action = sports->actionNamed(c.selector);
        if (!c.ran) {
            EXPECT_EQ(action, nullptr) << c.selector;
            continue;
        }
        ASSERT_NE(action, nullptr) << c.selector;
        EXPECT_EQ(action->argumentCount(), c.arguments) << c.selector;
        // All three are offered each time and the action passes on only what its name asks for.
        // For "openDoors" both sender and event arrive as null, but the target still comes
        // through.
        action->perform(target, sender, event);
        ASSERT_EQ(sentActions().size(), 1u) << c.selector;
        const Sent& sent = sentActions()[0];
        EXPECT_EQ(sent.action, c.ran);
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.sender, c.arguments >= 1 ? sender : nullptr) << c.selector;
        EXPECT_EQ(sent.event, c.arguments >= 2 ? event : nullptr) << c.selector;
    }
    // The superclass keeps its own.
    sentActions().clear();
    NSClassFromString("CRTCar")->actionNamed("honk:")->perform(target, sender, event);
    ASSERT_EQ(sentActions().size(), 1u);
    EXPECT_EQ(sentActions()[0].action, "car honk:");
}

TEST(ClassRegistry, RefusesBadRegistrationsAndKeepsWhatIsRegistered) {
    registerVehicles();
    const NSClass* car = NSClassFromString("CRTCar");
    // The refused registration names another superclass, so the two checks after it would show a
    // partial overwrite: the class pointer and its superclass name must both be as before.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "A class named CRTCar is already registered",
                         NSRegisterClass({.name = "CRTCar", .superclassName = "CRTOther"}));
    EXPECT_EQ(NSClassFromString("CRTCar"), car);
    EXPECT_EQ(car->superclassName(), "CRTVehicle");

    EXPECT_RAISES(NSInvalidArgumentException, NSRegisterClass({.name = ""}));
    EXPECT_RAISES(NSInvalidArgumentException, NSRegisterClass({.name = "CRTSelf", .superclassName = "CRTSelf"}));
    // A loop through registered classes: the class that would close it is refused.
    NSRegisterClass({.name = "CRTLoopA", .superclassName = "CRTLoopB"});
    NSRegisterClass({.name = "CRTLoopB", .superclassName = "CRTLoopC"});
    EXPECT_RAISES_REASON(NSInvalidArgumentException, "The class CRTLoopC would be its own superclass",
                         NSRegisterClass({.name = "CRTLoopC", .superclassName = "CRTLoopA"}));
    EXPECT_EQ(NSClassFromString("CRTLoopC"), nullptr);
    // The refusal keeps this walk finite: from A it goes to B, then stops at the unregistered name
    // CRTLoopC and answers false.
    EXPECT_FALSE(NSClassFromString("CRTLoopA")->isSubclassOfClassNamed("CRTVehicle"));

    // An empty name, a colon with no name before it, and three colons, one more than the sender
    // and event an action can pass on.
    for (const char* selector : {"", ":", "a:b:c:"}) {
        EXPECT_RAISES(NSInvalidArgumentException,
                      NSRegisterClass({.name = "CRTBadAction", .actions = {{selector, recordAs("bad")}}}))
            << '"' << selector << '"';
    }
    // The selector is valid here, but the function is default-made and has nothing to call.
    EXPECT_RAISES(NSInvalidArgumentException,
                  NSRegisterClass({.name = "CRTBadAction", .actions = {{"go", NSClassActionFunction()}}}));
    // The same class name served for every refused attempt, so this shows that a bad action stops
    // the whole registration and not just the action.
    EXPECT_EQ(NSClassFromString("CRTBadAction"), nullptr);
}

}  // namespace class_registry_tests
