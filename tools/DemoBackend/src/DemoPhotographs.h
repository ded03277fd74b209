// The destination photographs the demo apps API serves under
// "images/destinations/<IATA>.jpg": a scene drawn for each airport with Cairo
// (a sky, sea or fjord, hills or mountains, and the place's landmark or
// skyline as a silhouette) and encoded as JPEG with gdk-pixbuf.
//
// A photograph is a pure function of its code: the same code gives the same
// bytes in every process and run (no time, no randomness, no locale), so that
// pictures taken of the app hold from run to run; another code gives another
// scene. OSL, BGO, LHR and JFK have scenes of their own; any other code gets
// one composed from its letters.
#pragma once

#include <string>

// The photograph's size in pixels: twice the folder cover's 300 x 150 points.
inline constexpr int kDemoPhotographWidth = 600;
inline constexpr int kDemoPhotographHeight = 300;

// The JPEG bytes of the photograph of an airport. Raises std::runtime_error
// when the encoder fails.
std::string demoDestinationJPEG(const std::string& code);
