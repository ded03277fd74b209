// The tag manager's load-time set-up, run before main: the container message
// classes build their extension registries, and protobuf builds the
// descriptors of the three container files before any thread starts (its lazy
// set-up would otherwise run inside the first threaded parse), TKBoolean
// registers with NSKeyedUnarchiver so that everything the data layer stores
// unarchives on restore, and the advertiser-id access looks up its optional
// class by name.
//
// This file is an object library that every target linking TagKit links
// directly (TagKit's INTERFACE_SOURCES): a static library would drop it, since
// nothing references it. Only function-local statics are reached from here,
// so the unspecified order of initialisation across files does not matter,
// with one exception: a class the host registers for the advertiser-id lookup
// must be registered first. Class registrations run at
// NS_CLASS_REGISTRATION_PRIORITY, this hook after them at NS_LOAD_HOOK_PRIORITY.
#include "Foundation/NSClassRegistry.h"
#include "TagKit/TKMacros.h"
#include "TagKit/TKPFormat.h"
#include "TagKit/TKUtil.h"

namespace {

struct TKLoadHooks {
    TKLoadHooks() {
        TKPFormatLoad();
        TKBoolean::registerForUnarchiving();
        TKAdIdAccess::load();
    }
};

[[maybe_unused]] const TKLoadHooks loaded __attribute__((init_priority(NS_LOAD_HOOK_PRIORITY)));

}  // namespace
