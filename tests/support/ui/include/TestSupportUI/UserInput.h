// Input as a user gives it, for the tests that drive screens through the test
// driver (UIKit/UITestApp.h): typing on the drawn keyboard's keys, and
// choosing an item of the edit menu.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

class UITestApp;
class UIView;

// The drawn keyboard's key with that title ("q", "1", "123", "shift", "space"); nil when none shows.
std::shared_ptr<UIView> drawnKey(const UITestApp& app, const std::string& title);

// Types into the first responder by tapping the drawn keys: a character not
// shown is looked for behind the plane keys ("123", "#+=", "ABC"), a capital
// behind shift. Fails on a character that no plane shows.
::testing::AssertionResult typeOnDrawnKeys(UITestApp& app, const std::string& text);

// Taps the item with that title ("Select All", "Paste", ...) of the edit menu,
// which must be showing.
::testing::AssertionResult chooseInEditMenu(UITestApp& app, const std::string& title);
