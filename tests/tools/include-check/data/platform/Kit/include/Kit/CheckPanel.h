/*
 * Derives from CheckWidget, whose complete definition has to come from the include.
 */
#pragma once

#include "Kit/CheckWidget.h"

class CheckPanel : public CheckWidget {};
