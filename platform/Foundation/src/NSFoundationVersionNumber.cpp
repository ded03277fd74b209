/*
 * Sets the global Foundation version number to the iOS 7.1 constant.
 */
#include "Foundation/NSFoundationVersionNumber.h"

double NSFoundationVersionNumber = NSFoundationVersionNumber_iOS_7_1;
