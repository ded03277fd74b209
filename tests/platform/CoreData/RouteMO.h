// The hand-written class of Route in the tests: nothing beyond the generated _RouteMO.
#pragma once

#include "_RouteMO.h"

class RouteMO : public _RouteMO {};
