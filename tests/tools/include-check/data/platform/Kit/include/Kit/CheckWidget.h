/*
 * An empty class, complete enough to be instantiated or derived from.
 */
#pragma once

class CheckWidget {};
