/*
 * Builds the label and enabled flag a store button shows, from an NSString or plain characters.
 */
#include "DistKitScreens/DKStoreButtonData.h"

std::shared_ptr<DKStoreButtonData> DKStoreButtonData::dataWithLabel(const std::shared_ptr<NSString>& label,
                                                                    bool enabled) {
    auto data = std::make_shared<DKStoreButtonData>();
    data->setLabel(label);
    data->setEnabled(enabled);
    return data;
}

std::shared_ptr<DKStoreButtonData> DKStoreButtonData::dataWithLabel(std::string_view label, bool enabled) {
    return dataWithLabel(NSStr(label), enabled);
}

// Copied, so a later change to a mutable string passed in does not reach this label.
void DKStoreButtonData::setLabel(const std::shared_ptr<NSString>& label) { label_ = label ? label->copy() : nullptr; }
