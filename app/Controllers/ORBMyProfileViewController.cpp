#include "Controllers/ORBMyProfileViewController.h"

void ORBMyProfileViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                 const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}
