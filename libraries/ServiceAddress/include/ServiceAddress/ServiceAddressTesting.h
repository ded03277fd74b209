// For tests only, never called by the app: the service addresses as a fresh process has them.
#pragma once

// Forgets every variable read so far: the next use of each reads the environment again (a test
// that starts its own server on a new port sets the variable first).
void serviceAddressResetForTesting();
