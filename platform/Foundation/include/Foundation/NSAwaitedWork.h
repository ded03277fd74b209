// Work under way off the main thread whose outcome the main run loop is going
// to handle: URL loads in flight, from their start until the main thread has
// handled their end (or they were cancelled); blocks on dispatch queues other
// than the main one, from dispatch_async until they have run; operations
// running on operation queues other than the main one. A run on a stepped
// clock holds its virtual time still while any is under way, so that every
// answer and every background result is handled at the same virtual moment on
// every run, however long it takes in real time. Any thread.
#pragma once

// Counts one piece of work as begun; every begin is matched by one end.
void NSAwaitedWorkBegin();
void NSAwaitedWorkEnd();
// The pieces begun and not yet ended.
long NSAwaitedWorkCount();
