/*
 * Accepts only the fade type, raising before the stored type changes, and carries it into copies,
 * whose target must already be a CATransition.
 */
#include "QuartzCore/CATransition.h"

#include "Foundation/NSException.h"

void CATransition::setType(const std::string& type) {
    if (!(kCATransitionFade == type)) {
        NSException::raise(NSInvalidArgumentException,
                           "CATransition: only the fade type is supported, not \"" + type + "\"");
    }
    type_ = type;
}

void CATransition::copyPropertiesTo(CAAnimation& copy) const {
    CAAnimation::copyPropertiesTo(copy);
    static_cast<CATransition&>(copy).type_ = type_;
}
