/*
 * Copies the look of one label to another property by property. Text, frame and line settings are
 * not touched, so the caller sets those itself.
 */
#include "UIExtentions/UILabel+CopyLook.h"

#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"

void copyLabelLook(UILabel& label, const UILabel& model) {
    label.setBackgroundColor(model.backgroundColor());
    label.setTextColor(model.textColor());
    label.setShadowColor(model.shadowColor());
    label.setShadowOffset(model.shadowOffset());
    label.setFont(model.font());
    label.setTextAlignment(model.textAlignment());
}
