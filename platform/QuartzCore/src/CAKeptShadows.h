// The renderer keeps, for the frames after them (CARenderer.cpp), each thread
// its own: the blurred shapes of the last shadow paths it drew, the
// contents images it drew scaled, as drawn, and pictures of layer subtrees.
#pragma once

#include <cstddef>

class CALayer;

// Forgets the calling thread's kept shadows, so that the next shadows are
// blurred afresh: a reference frame that owes nothing to them.
void CARendererForgetKeptShadows();
// Forgets everything the calling thread keeps between frames (shadows,
// scaled contents, subtree pictures): the next frame is drawn from scratch.
void CARendererForgetKeptPictures();
// How many pictures of layer subtrees the calling thread keeps.
std::size_t CARendererKeptSubtreePictures();
// Whether the calling thread keeps a picture of the layer's subtree.
bool CARendererKeepsSubtreePictureOf(const CALayer& layer);
