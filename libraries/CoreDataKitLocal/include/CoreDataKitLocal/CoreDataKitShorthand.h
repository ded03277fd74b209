// The shorthand of the helpers: every operation named CDK_<name> also answers
// to <name>. For the category functions that is a free function forwarding to
// the prefixed one (CDK_SHORTHAND); for the finders of the managed-object
// classes the mixin of NSManagedObject+CoreDataKit.h declares static members
// (CDK_SHORTHAND_MEMBER), which a class hides by defining its own member of
// that name. An unknown name simply does not compile.
#pragma once

#include <utility>

#define CDK_SHORTHAND(name)                             \
    template <class... Args>                            \
    inline decltype(auto) name(Args&&... args) {        \
        return CDK_##name(std::forward<Args>(args)...); \
    }

#define CDK_SHORTHAND_MEMBER(name)                            \
    template <class... Args>                                  \
    static decltype(auto) name(Args&&... args) {              \
        return Self::CDK_##name(std::forward<Args>(args)...); \
    }

#define CDK_SHORTHAND_INSTANCE(name)                             \
    template <class... Args>                                     \
    decltype(auto) name(Args&&... args) {                        \
        return self_()->CDK_##name(std::forward<Args>(args)...); \
    }
