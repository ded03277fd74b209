#pragma once

// Registers every class of the app that an interface file names or that code
// looks up by name with the class registry. main() calls it once at start-up,
// after UIKitRegisterClasses(); test programs call it in their set-up. Calling
// it again changes nothing.
void WayminderAppRegisterClasses();
