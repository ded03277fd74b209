// The store's record of the app that the demo store lookup answers in a run:
// the bundle's identifier and version under the app's store identifier, or a
// version above the bundle's, so that the app sees an update.
#pragma once

#include <cstdint>
#include <string>

#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "DemoServers/AppBundleInfo.h"

// A version above `version` for the app's comparison, which reads runs of
// digits as numbers: its last run of digits one higher, carried in decimal
// and keeping its width ("1.0" -> "1.1", "1.2.9" -> "1.2.10", "1.09" -> "1.10",
// "2.0b3" -> "2.0b4", "99" -> "100"). A version without digits gets ".1"
// appended; the empty version gives "1".
std::string higherVersion(const std::string& version);

// The record: the bundle identifier, the bundle's version (or higherVersion of
// it when `newerVersion`), release notes naming that version, `storeId` as the
// track id and a store page address made of it.
StoreAppRecord demoStoreRecord(const AppBundleInfo& app, std::int64_t storeId, bool newerVersion);
