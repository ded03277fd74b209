// For tests only, never called by the app: the analytics service as a fresh process has it.
#pragma once

// Takes back the registration for configuration broadcasts and forgets that the tracker was
// configured: the next start() registers again, the next enable() configures the tracker and
// sends the start event again. Main thread only. The tracker keeps its own reset
// (ATKResetForTesting).
void AnalyticsServiceResetForTesting();
