/*
 * Defines a CheckWidget object, which needs the class's complete definition.
 */
#include "Kit/CheckWidget.h"

CheckWidget direct;
