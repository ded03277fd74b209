// Core Text: fonts, paragraph styles, framesetters, frames, lines and glyph runs.
#pragma once

#include "CoreText/CFRange.h"
#include "CoreText/CTFont.h"
#include "CoreText/CTFrame.h"
#include "CoreText/CTFramesetter.h"
#include "CoreText/CTLine.h"
#include "CoreText/CTParagraphStyle.h"
#include "CoreText/CTRun.h"
#include "CoreText/CTStringAttributes.h"
