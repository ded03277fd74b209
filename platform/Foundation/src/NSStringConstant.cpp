/*
 * Streams an NSStringConstant by writing the text its view() gives.
 */
#include "Foundation/NSStringConstant.h"

#include <ostream>

std::ostream& operator<<(std::ostream& stream, NSStringConstant constant) { return stream << constant.view(); }
