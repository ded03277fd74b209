/*
 * Keeps the header's label and background handed over by key; the background is held weakly and
 * lasts only while something else owns it.
 */
#include "Cells/ORBTravelHistorySectionHeader.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void ORBTravelHistorySectionHeader::setValueForKey(const id& value, const std::string& key) {
    if (key == "textLabel")
        textLabel_ = as<UILabel>(value);
    else if (key == "sectionBackground")
        sectionBackground_ = as<UIImageView>(value);
    else
        UIView::setValueForKey(value, key);
}
