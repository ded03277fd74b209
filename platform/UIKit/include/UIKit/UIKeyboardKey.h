#pragma once

// The keys of the keyboard that do not type a character of their own.
enum class UIKeyboardKey {
    Return,     // types "\n"
    Backspace,  // deletes backwards
};
