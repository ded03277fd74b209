// Classes found by name at run time: NSClassFromString, NSStringFromClass,
// the superclass chain by name, factories (plain init, and init from an
// interface file's coder) and a table of named actions per class.
//
// A class is known only once something registers it; the system registers
// nothing on its own. The table is a function-local static that is never
// destroyed, so it may be used from static initialisers and while static
// objects are destroyed at exit. A class that must be found by a load-time
// hook registers itself from a static initialiser of priority
// NS_CLASS_REGISTRATION_PRIORITY, which runs before every load-time hook
// (NS_LOAD_HOOK_PRIORITY):
//
//     struct Registration {
//         Registration() { NSRegisterClass({.name = "MyClass", .superclassName = "NSObject", ...}); }
//     };
//     Registration registration __attribute__((init_priority(NS_CLASS_REGISTRATION_PRIORITY)));
//
// Registration and lookups may happen on any thread at once. A registered
// class lives for the rest of the process, so a pointer to it stays valid.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSForward.h"

class NSCoder;

// Static initialisers with GCC's init_priority: a smaller number runs first,
// and both run before initialisers without a priority.
#define NS_CLASS_REGISTRATION_PRIORITY 1000
#define NS_LOAD_HOOK_PRIORITY 2000

// The code of a named action: the target it is sent to, then the sender and
// the event, each nil unless the action's name asks for it.
using NSClassActionFunction = std::function<void(const id& target, const id& sender, const id& event)>;

// What a class is registered with.
struct NSClassDefinition {
    // The name NSClassFromString finds it by; not empty, unique in the process.
    std::string name{};
    // Its superclass's name, empty for a root class. The superclass may be
    // registered later, or never (NSObject is not registered).
    std::string superclassName{};
    // An object that answers the class's class messages (its class
    // operations), nil when it has none. Callers test what it implements with
    // as<T>(), as they would test the class for a protocol.
    id classObject{};
    // Makes an instance with plain init; none when the class cannot be made by name.
    std::function<id()> factory{};
    // Makes an instance from an interface file: initialised from the coder
    // that holds one object's properties (its initWithCoder). None when the
    // class cannot be made from an interface file.
    std::function<id(NSCoder&)> coderFactory{};
    // Actions by selector name, with its colons: "refresh" takes nothing,
    // "tapped:" the sender, "tapped:forEvent:" the sender and the event.
    std::map<std::string, NSClassActionFunction> actions{};
};

// A named action of a class.
class NSClassAction {
public:
    NSClassAction(std::string name, NSClassActionFunction function);
    const std::string& name() const { return name_; }
    // The colons of the name: 0, 1 (the sender) or 2 (the sender and the event).
    unsigned argumentCount() const { return argumentCount_; }
    // Runs the action on the target with as many arguments as its name asks
    // for; the others arrive as nil.
    void perform(const id& target, const id& sender, const id& event) const;

private:
    std::string name_;
    unsigned argumentCount_;
    NSClassActionFunction function_;
};

class NSClass {
public:
    const std::string& name() const { return name_; }
    const std::string& superclassName() const { return superclassName_; }
    // The registered class of superclassName(); null for a root class and
    // while the superclass is not registered.
    const NSClass* superclass() const;
    // Whether name is this class's or one on its chain of superclass names,
    // the last unregistered name included ("NSObject").
    bool isSubclassOfClassNamed(std::string_view name) const;
    const id& classObject() const { return classObject_; }
    // A new instance by plain init; nil when the class has no factory.
    id instantiate() const;
    // A new instance initialised from an interface file's coder; nil when the
    // class has no coder factory (its superclasses' are not used: a class
    // made from a file must be made as itself).
    id instantiateWithCoder(NSCoder& coder) const;
    bool hasCoderFactory() const { return static_cast<bool>(coderFactory_); }
    // The action of that name, from this class or the nearest superclass that
    // has one; null when none has.
    const NSClassAction* actionNamed(std::string_view selector) const;

    explicit NSClass(NSClassDefinition definition);
    NSClass(const NSClass&) = delete;
    NSClass& operator=(const NSClass&) = delete;

private:
    std::string name_;
    std::string superclassName_;
    id classObject_;
    std::function<id()> factory_;
    std::function<id(NSCoder&)> coderFactory_;
    std::map<std::string, NSClassAction, std::less<>> actions_;
};

// Registers a class and answers it. Raises NSInvalidArgumentException, and
// registers nothing, for an empty name, a name already registered, a class
// that would be its own superclass through the chain, and an action name that
// is empty or has more than two colons.
const NSClass& NSRegisterClass(NSClassDefinition definition);

// The registered class of that name; null for an unknown or empty name, or nil.
const NSClass* NSClassFromString(std::string_view name);
const NSClass* NSClassFromString(const std::shared_ptr<NSString>& name);
// The class's name; nil for a null class.
std::shared_ptr<NSString> NSStringFromClass(const NSClass* aClass);
