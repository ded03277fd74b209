// The re-entrant monitor of the @synchronized idiom: every object (and every
// class) has one recursive lock, made when first needed and dropped when no
// thread holds or waits for it. Monitors of different objects never share a
// lock, so nesting them in any order only waits where the objects do.
//
//     NSSynchronizedScope guard(self);                 // @synchronized (self) { ... }
//     NSSynchronizedScope guard(typeid(ATK));          // @synchronized ([ATK class]) { ... }
//     NSSynchronized(object, [&] { ... });             // the same as a call
//
// An object is known by the address of its most derived part, so every pointer
// to it names the same monitor. A null object locks nothing, as on the platform.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

class NSSynchronizedScope {
public:
    explicit NSSynchronizedScope(const std::type_info& cls)
        : NSSynchronizedScope(static_cast<const void*>(&cls), Key{}) {}
    template <class T>
    explicit NSSynchronizedScope(const T* object) : NSSynchronizedScope(keyOf(object), Key{}) {}
    template <class T>
    explicit NSSynchronizedScope(const std::shared_ptr<T>& object) : NSSynchronizedScope(keyOf(object.get()), Key{}) {}
    ~NSSynchronizedScope();

    NSSynchronizedScope(const NSSynchronizedScope&) = delete;
    NSSynchronizedScope& operator=(const NSSynchronizedScope&) = delete;

private:
    struct Key {};
    NSSynchronizedScope(const void* key, Key);

    template <class T>
    static const void* keyOf(const T* object) {
        if constexpr (std::is_polymorphic_v<T>) {
            return object ? dynamic_cast<const void*>(object) : nullptr;
        } else {
            return object;
        }
    }

    void* monitor_;
};

// Runs the block while holding the monitor of `object` (a pointer, a shared_ptr
// or a class's typeid) and returns what it returns.
template <class Object, class Block>
decltype(auto) NSSynchronized(const Object& object, Block&& block) {
    NSSynchronizedScope scope(object);
    return std::forward<Block>(block)();
}
