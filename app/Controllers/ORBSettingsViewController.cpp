#include "Controllers/ORBSettingsViewController.h"

#include "Foundation/NSBundle.h"

void ORBSettingsViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeText);
    setTitleString(NSLocalizedString("D_21_SETTINGS", ""));
}
