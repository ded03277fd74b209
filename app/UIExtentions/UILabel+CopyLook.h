// A label made to look like another: its background colour, text colour,
// shadow colour and offset, font and alignment (for lines added beside a
// label of an interface file).
#pragma once

class UILabel;

void copyLabelLook(UILabel& label, const UILabel& model);
