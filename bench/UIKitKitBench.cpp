// The app's UI kit, each figure against its reference in the same run:
// the rope loader (UIKitKitRope.h) and the flip view (UIKitKitFlip.h).
#include <benchmark/benchmark.h>

#include "UIKitKitFlip.h"
#include "UIKitKitRope.h"
