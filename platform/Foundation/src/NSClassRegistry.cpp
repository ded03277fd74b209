/*
 * Keeps one process-wide table of classes by name, filled through NSRegisterClass and read by
 * NSClassFromString and the NSClass methods. A class stores its superclass as a name and looks it
 * up afresh on each walk up the chain, so a subclass may be registered before its superclass.
 * Registration takes the table's lock exclusively and lookups share it. Nothing is erased, so
 * pointers and references to classes stay good after the lock is released.
 */
#include "Foundation/NSClassRegistry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

namespace {

struct ClassTable {
    std::shared_mutex lock;
    // std::less<> lets findLocked search by string_view without building a std::string.
    std::map<std::string, std::unique_ptr<NSClass>, std::less<>> classes;
};

// Never destroyed: classes are looked up from static initialisers and while
// static objects are destroyed at exit.
ClassTable& classTable() {
    static ClassTable* const table = new ClassTable();
    return *table;
}

// Under the table's lock.
const NSClass* findLocked(const ClassTable& table, std::string_view name) {
    const auto found = table.classes.find(name);
    return found == table.classes.end() ? nullptr : found->second.get();
}

}  // namespace

// The colons in the name give the argument count: "save" has 0, "save:" 1 and "save:event:" 2; a
// third colon is refused. The count reads name_, so name_ must be declared before argumentCount_
// in the class.
NSClassAction::NSClassAction(std::string name, NSClassActionFunction function)
    : name_(std::move(name)),
      argumentCount_(static_cast<unsigned>(std::count(name_.begin(), name_.end(), ':'))),
      function_(std::move(function)) {
    if (name_.empty() || name_.front() == ':') {
        NSException::raise(NSInvalidArgumentException, "An action needs a name, not \"" + name_ + "\"");
    }
    if (argumentCount_ > 2) {
        NSException::raise(NSInvalidArgumentException,
                           "An action takes at most the sender and the event: \"" + name_ + "\"");
    }
    if (!function_) NSException::raise(NSInvalidArgumentException, "The action \"" + name_ + "\" has no code");
}

void NSClassAction::perform(const id& target, const id& sender, const id& event) const {
    // Arguments the name has no colon for are passed as null, whatever the caller gave.
    function_(target, argumentCount_ >= 1 ? sender : nullptr, argumentCount_ >= 2 ? event : nullptr);
}

NSClass::NSClass(NSClassDefinition definition)
    : name_(std::move(definition.name)),
      superclassName_(std::move(definition.superclassName)),
      classObject_(std::move(definition.classObject)),
      factory_(std::move(definition.factory)),
      coderFactory_(std::move(definition.coderFactory)) {
    for (auto& [selector, function] : definition.actions) {
        actions_.emplace(selector, NSClassAction(selector, std::move(function)));
    }
}

// Null means either a root class or a superclass that is not registered yet.
const NSClass* NSClass::superclass() const {
    if (superclassName_.empty()) return nullptr;
    auto& table = classTable();
    std::shared_lock guard(table.lock);
    return findLocked(table, superclassName_);
}

// A class counts as a subclass of itself. The stored superclass name is compared too, so the
// answer is true for a named superclass that is not registered yet, where superclass() gives null.
bool NSClass::isSubclassOfClassNamed(std::string_view name) const {
    for (const NSClass* current = this; current; current = current->superclass()) {
        if (current->name_ == name) return true;
        if (!current->superclassName_.empty() && current->superclassName_ == name) return true;
    }
    return false;
}

id NSClass::instantiate() const { return factory_ ? factory_() : nullptr; }

id NSClass::instantiateWithCoder(NSCoder& coder) const { return coderFactory_ ? coderFactory_(coder) : nullptr; }

// Starts at this class, so its own action hides one of the same name higher up.
const NSClassAction* NSClass::actionNamed(std::string_view selector) const {
    for (const NSClass* current = this; current; current = current->superclass()) {
        const auto found = current->actions_.find(selector);
        if (found != current->actions_.end()) return &found->second;
    }
    return nullptr;
}

const NSClass& NSRegisterClass(NSClassDefinition definition) {
    if (definition.name.empty()) NSException::raise(NSInvalidArgumentException, "A class needs a name");
    // Checks the actions before anything is registered.
    auto made = std::make_unique<NSClass>(std::move(definition));
    auto& table = classTable();
    std::unique_lock guard(table.lock);
    if (findLocked(table, made->name())) {
        NSException::raise(NSInvalidArgumentException, "A class named " + made->name() + " is already registered");
    }
    // Every registered chain ends (each was checked when its last link was
    // registered), so this walk ends too.
    std::string_view ancestor = made->superclassName();
    // Example: A names B, which is unknown, so its walk stops at once. Registering B with
    // superclass A then steps from A to B, its own name, and is refused.
    while (!ancestor.empty()) {
        if (ancestor == made->name()) {
            NSException::raise(NSInvalidArgumentException,
                               "The class " + made->name() + " would be its own superclass");
        }
        // superclass() can't be used here: it would lock the mutex this thread already holds.
        const NSClass* next = findLocked(table, ancestor);
        if (!next) break;
        ancestor = next->superclassName();
    }
    // Taken before the move, which leaves made null.
    const NSClass& registered = *made;
    table.classes.emplace(made->name(), std::move(made));
    return registered;
}

const NSClass* NSClassFromString(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& table = classTable();
    std::shared_lock guard(table.lock);
    return findLocked(table, name);
}

const NSClass* NSClassFromString(const std::shared_ptr<NSString>& name) {
    return name ? NSClassFromString(std::string_view(name->text())) : nullptr;
}

std::shared_ptr<NSString> NSStringFromClass(const NSClass* aClass) {
    return aClass ? NSString::stringWithText(aClass->name()) : nullptr;
}
