// The demo apps API's barcodes: PDF417 symbols encoded by libzint, as PNG
// images.
#pragma once

#include <string>

#include "DemoFiles.h"

// A PDF417 symbol of `bytes` (taken as they are, no character set applied)
// at error-correction level 5, 2 pixels a module and a quiet zone of 2
// modules on every side, black on white, as PNG bytes. Fails with zint's own
// text (and makes no image) when zint refuses the data, for instance when
// they are too long for one symbol; zint's warnings are let pass.
// Every call has a symbol of its own, so calls may run on several threads.
DemoMadeFile demoPDF417PNG(const std::string& bytes);
