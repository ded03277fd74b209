// The renderer keeps, for the frames after them (CARenderer.cpp), each thread
// its own: the blurred shapes of the last shadow paths it drew, the blurred
// outlines of the last layers whose shadows come from what they show, the
// contents images it drew scaled, as drawn, and pictures of layer subtrees.
#pragma once

#include <cstddef>
#include <vector>

class CALayer;
typedef struct _cairo_surface cairo_surface_t;

// Forgets the calling thread's kept shadows, so that the next shadows are
// blurred afresh: a reference frame that owes nothing to them.
void CARendererForgetKeptShadows();
// Forgets everything the calling thread keeps between frames (shadows,
// scaled contents, subtree pictures, the warps' canvas): the next frame is
// drawn from scratch.
void CARendererForgetKeptPictures();
// How many pictures of layer subtrees the calling thread keeps.
std::size_t CARendererKeptSubtreePictures();
// Whether the calling thread keeps a picture of the layer's subtree.
bool CARendererKeepsSubtreePictureOf(const CALayer& layer);

// The blurred alpha of layers' bodies (the layer with its sublayers, drawn aside) for the shadows of layers
// without a shadow path, for the frames that follow: a bar whose shadow comes from its picture has the same
// outline frame after frame, and blurring it was most of such a frame. An entry is found by everything the
// blurred pixels come from: the blur and the body's alpha, pixel for pixel on a canvas of the same size. So it
// holds for a layer whose outline stays (another title on an opaque bar) and for any layer that draws the same
// outline, and a change of the outline, of the contents' pixels, of the size, the scale or the place by a
// fraction of a pixel finds no entry; the shadow's colour, opacity and offset are applied as it is laid in.
// Each thread that renders keeps its own, the most recently used first, up to kMaxPixels in all.
class CAKeptBodyShadows {
public:
    // About four screens' worth of an A8 outline and its blur.
    static constexpr double kMaxPixels = 4 * 1024 * 1024;

    // The calling thread's.
    static CAKeptBodyShadows& ofThisThread();

    ~CAKeptBodyShadows();
    // The blurred alpha of the body (an image surface, its device offset ignored) by CGShadowBlurAlpha: the
    // kept one when a body of the same size and alpha was blurred by the same, else blurred now and kept (one
    // larger than a quarter of what is kept is blurred every time). The caller gets a reference of its own.
    cairo_surface_t* blurred(cairo_surface_t* body, double blur);
    void clear();
    std::size_t count() const { return entries_.size(); }
    // The pixels of the kept outlines (each kept with its blur).
    double pixels() const { return pixels_; }

private:
    struct Entry {
        cairo_surface_t* alpha;
        cairo_surface_t* blurred;
        double blur;
    };
    std::vector<Entry> entries_;
    double pixels_ = 0;
};
