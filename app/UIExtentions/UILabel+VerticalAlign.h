// Pinning a label's text to the top or bottom of its lines by padding it with
// empty lines.
#pragma once

class UILabel;

// Appends "\n " once for every whole line that the text, fitted in the
// label's width and numberOfLines lines, leaves empty. Nothing for a label
// without text or without a line limit.
void alignTop(UILabel& label);
// The same count of " \n" put in front of the text.
void alignBottom(UILabel& label);
