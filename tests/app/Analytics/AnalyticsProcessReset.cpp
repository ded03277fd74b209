// The tracker, the analytics service and the service addresses are the process's: every test of the
// program starts with them as a fresh process has them.
#include "AnalyticsKit/ATKTesting.h"
#include "Managers/AnalyticsServiceTesting.h"
#include "ServiceAddress/ServiceAddressTesting.h"
#include "TestSupport/ProcessReset.h"

namespace {

[[maybe_unused]] const bool resetService = resetBeforeEveryTest(&AnalyticsServiceResetForTesting);
[[maybe_unused]] const bool resetTracker = resetBeforeEveryTest(&ATKResetForTesting);
// A test's own servers listen on new ports, which it names in the environment.
[[maybe_unused]] const bool resetAddresses = resetBeforeEveryTest(&serviceAddressResetForTesting);

}  // namespace
