// Process-wide state that the tests of one program share: a shard runs many of a program's tests in one
// process (tests/CMakeLists.txt), and a value that a library works out once per process, or a shared
// instance that a test changes, would carry over into the next test. A reset registered here runs before
// every test of the program, before its fixture is made, so each test starts as in a fresh process:
//
//     const bool resetAnonymousId = resetBeforeEveryTest(&dk_resetAppAnonIDForTesting);
//
// at namespace scope of one of the program's sources. The resets run in the order registered.
#pragma once

#include <functional>

// Registers the reset; returns true, for a static initialiser.
bool resetBeforeEveryTest(std::function<void()> reset);
