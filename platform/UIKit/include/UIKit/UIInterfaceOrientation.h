// The orientations of the interface: the status bar's, and the ones a view
// controller accepts.
#pragma once

enum class UIInterfaceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};
