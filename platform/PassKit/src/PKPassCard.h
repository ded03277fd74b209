// The wallet's screens: a pass shown as a card in the pass's own colours
// (its logo or organisation, header fields, strip image, primary, secondary
// and auxiliary fields, and the barcode's message as text), on a sheet with a
// bar of buttons over it. Both the add-passes screen and the pass viewer are
// built from these.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"

class PKPass;
class UIButton;
class UIView;

// The card, `width` points wide, as tall as its contents.
std::shared_ptr<UIView> PKPassMakeCard(const PKPass& pass, CGFloat width);

struct PKPassSheet {
    std::shared_ptr<UIView> view;
    // nil when no title was asked for.
    std::shared_ptr<UIButton> leftButton, rightButton;
};

// A full-screen sheet (the application frame's size): a white 44-point bar
// with the title between the buttons (an empty title makes no button), and
// the card below it in a scroll view.
PKPassSheet PKPassMakeSheet(const PKPass& pass, const std::string& leftTitle, const std::string& rightTitle);
