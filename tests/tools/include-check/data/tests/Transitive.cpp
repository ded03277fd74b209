/*
 * Names CheckWidget too, which arrives only through the header of CheckPanel.
 */
#include "Kit/CheckPanel.h"

CheckPanel panel;
CheckWidget& widget = panel;
