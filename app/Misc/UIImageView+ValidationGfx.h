// The validation mark beside a field, a category on the image view: the
// passed ("gfx_checked.png") or failed ("gfx_failed.png") image fades in over
// the old one in 0.3 s. The fade is added without a key, so showing the same
// mark again fades it in again.
#pragma once

class UIImageView;

void showValidationStatus(UIImageView& imageView, bool valid);
