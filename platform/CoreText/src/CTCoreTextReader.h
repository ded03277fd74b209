// How Core Text's objects read an attributed string into the text engine.
#pragma once

#include "CoreText/CTTextLayout.h"

// The font, foreground colour (a CGColor), underline style, superscript and
// kern keys of Core Text.
const CTTextAttributeReader& CTCoreTextAttributeReader();
