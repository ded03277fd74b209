// The renderer keeps the blurred shapes of the last shadow paths it drew, for
// the frames after them (CARenderer.cpp), each thread its own.
#pragma once

// Forgets the calling thread's, so that the next shadows are blurred afresh:
// a reference frame that owes nothing to them.
void CARendererForgetKeptShadows();
