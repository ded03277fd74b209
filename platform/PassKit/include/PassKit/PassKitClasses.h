// Makes the wallet known to the rest of the system: registers PKPass,
// PKPassLibrary and PKAddPassesViewController in the class registry
// (Foundation/NSClassRegistry.h), so that code that looks the wallet up by
// name finds it, and installs UIApplication's handler for the passes' URLs
// ("wallet://pass/<type identifier>/<serial number>", see PKPass::passURL).
//
// The handler opens a URL by presenting the pass viewer (the pass's card and
// a Done button that dismisses it), animated, from the topmost controller of
// the key window, and answers true; it answers false, and shows nothing, for
// a URL of no pass in the library, a malformed one, or when no controller can
// present it.
//
// The classes are registered by the first call; each call installs the
// handler again (a test may have removed it). Main thread only.
#pragma once

void PassKitRegisterClasses();
