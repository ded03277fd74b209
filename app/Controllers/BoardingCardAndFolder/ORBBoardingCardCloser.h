// What a boarding card's close button asks of the screen on top of the
// side-menu container, when that screen answers to it (found by a dynamic
// cast; a screen without it ignores the button). Apart so that an adopter
// need not see the card.
#pragma once

#include <functional>

class ORBBoardingCardCloser {
public:
    virtual ~ORBBoardingCardCloser() = default;
    // Closes the boarding cards shown; the block (may be empty) runs at the end.
    virtual void closeBoardingCardWithBlock(const std::function<void()>& block) = 0;
};
