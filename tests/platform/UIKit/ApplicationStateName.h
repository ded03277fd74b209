// The application's state as the life-cycle and notification tests log it.
#pragma once

#include <string>

#include "UIKit/UIApplication.h"

inline std::string applicationStateName(UIApplicationState state) {
    switch (state) {
        case UIApplicationState::Active:
            return "active";
        case UIApplicationState::Inactive:
            return "inactive";
        case UIApplicationState::Background:
            return "background";
    }
    return "?";
}
