// The renderer keeps, for the frames after them (CARenderer.cpp), each thread
// its own: the blurred shapes of the last shadow paths it drew, and the
// contents images it drew scaled, as drawn.
#pragma once

// Forgets the calling thread's kept shadows, so that the next shadows are
// blurred afresh: a reference frame that owes nothing to them.
void CARendererForgetKeptShadows();
// Forgets everything the calling thread keeps between frames (the shadows
// and the scaled contents): the next frame is drawn from scratch.
void CARendererForgetKeptPictures();
