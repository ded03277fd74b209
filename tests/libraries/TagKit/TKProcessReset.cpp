// The tag manager's shared objects, the tracker underneath, the corpus tests' firing world and the
// service addresses are the process's: every test of the program starts with them as a fresh process
// has them. The resets run in this order.
#include "AnalyticsKit/ATKTesting.h"
#include "ServiceAddress/ServiceAddressTesting.h"
#include "TagContainerFuzzing.h"
#include "TagKit/TKTesting.h"
#include "TestSupport/ProcessReset.h"

namespace {

[[maybe_unused]] const bool resetTagManager = resetBeforeEveryTest(&TKResetForTesting);
[[maybe_unused]] const bool resetTracker = resetBeforeEveryTest(&ATKResetForTesting);
// The corpus tests' firing world, after the stores in its home have closed.
[[maybe_unused]] const bool resetFiringWorld = resetBeforeEveryTest(&tk_fuzz::FiringWorld::forgetForTesting);
// A test's own servers listen on new ports, which it names in the environment.
[[maybe_unused]] const bool resetAddresses = resetBeforeEveryTest(&serviceAddressResetForTesting);

}  // namespace
