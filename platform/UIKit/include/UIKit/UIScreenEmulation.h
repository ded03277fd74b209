// Chooses which of the emulated phone's screens UIScreen answers with. Tests
// switch it, and the program's start-up will from its command line; nothing
// else does. The choice is process-wide and may change at any time.
#pragma once

enum class UIEmulatedScreen {
    Phone4Inch,   // 320 x 568 points (the default)
    Phone35Inch,  // 320 x 480 points
};

void UIScreenSetEmulatedScreen(UIEmulatedScreen screen);
UIEmulatedScreen UIScreenEmulatedScreen();
