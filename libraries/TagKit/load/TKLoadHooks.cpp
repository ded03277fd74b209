// The tag manager's load-time set-up, run before main: the container message
// classes build their extension registries, and protobuf builds the
// descriptors of the three container files before any thread starts (its lazy
// set-up would otherwise run inside the first threaded parse), and TKBoolean
// registers with NSKeyedUnarchiver so that everything the data layer stores
// unarchives on restore.
//
// This file is an object library that every target linking TagKit links
// directly (TagKit's INTERFACE_SOURCES): a static library would drop it, since
// nothing references it. Only function-local statics are reached from here,
// so the unspecified order of initialisation across files does not matter.
#include "TagKit/TKPFormat.h"
#include "TagKit/TKUtil.h"

namespace {

[[maybe_unused]] const bool loaded = [] {
    TKPFormatLoad();
    TKBoolean::registerForUnarchiving();
    return true;
}();

}  // namespace
