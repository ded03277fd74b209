// The app's web views name the app in their user agent: the engine's own
// agent followed by "/Wayminder".
//
// Built into the layer of its own for the web engine (WayminderAppWeb), the part of the
// app that needs the web engine; the start-up calls it once.
#pragma once

// Asks an off-screen web view for "navigator.userAgent" and registers the user
// default "UserAgent" = "<answer>/Wayminder", which web views made afterwards
// send. Once that succeeded, later calls do nothing; an empty answer (the
// engine cannot run without a display) registers nothing, and a later call
// asks again. Main thread only.
void addSuffixToUserAgent();
