// The blur of shadows, which the layer compositor shares.
#pragma once

typedef struct _cairo_surface cairo_surface_t;

// A new A8 surface of the image surface's size holding its alpha blurred by
// three box passes that approximate a Gaussian of standard deviation blur / 2
// (the image alone when blur is zero). Outside the surface counts as
// transparent.
cairo_surface_t* CGShadowBlurAlpha(cairo_surface_t* image, double blur);
