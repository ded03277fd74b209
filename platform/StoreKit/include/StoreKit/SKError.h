// The store's error domain and its codes, with the platform's values.
#pragma once

#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant SKErrorDomain{"SKErrorDomain"};

enum SKErrorCode : long {
    SKErrorUnknown = 0,
    SKErrorClientInvalid = 1,
    SKErrorPaymentCancelled = 2,
    SKErrorPaymentInvalid = 3,
    SKErrorPaymentNotAllowed = 4,
    SKErrorStoreProductNotAvailable = 5,
};
