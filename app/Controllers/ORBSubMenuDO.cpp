/*
 * Fills an entry through its setters, starting from the defaults of nil texts, type 0 and
 * disabled; a nil text or image is passed on as it is, and no argument is checked.
 */
#include "Controllers/ORBSubMenuDO.h"

std::shared_ptr<ORBSubMenuDO> ORBSubMenuDO::make(const std::shared_ptr<NSString>& mainText,
                                                 const std::shared_ptr<NSString>& subText,
                                                 const std::shared_ptr<NSString>& image, int type, int selectAction,
                                                 bool enabled) {
    auto entry = std::make_shared<ORBSubMenuDO>();
    entry->setMainText(mainText);
    entry->setSubText(subText);
    entry->setImage(image);
    entry->setType(type);
    entry->setSelectAction(selectAction);
    entry->setEnabled(enabled);
    return entry;
}
