/*
 * Draws a picture for an airport code with cairo and returns it as JPEG bytes. Four codes have
 * scenes laid out by hand; for the others the code's hash seeds the numbers from which a scene is
 * composed. Scenes are painted from back to front, so the order of the calls decides what covers
 * what. The helpers share the cairo context, with its current path, colour and line width, and a
 * Sequence that moves on with each number taken: adding, dropping or reordering one changes what
 * is drawn after it. The finished pixels are then copied from cairo's layout into the encoder's.
 */
#include "DemoPhotographs.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// Kept as doubles so that divisions such as the width by a number of steps keep their fractions.
constexpr double kWidth = kDemoPhotographWidth;
constexpr double kHeight = kDemoPhotographHeight;

struct Colour {
    double r, g, b;
};

// Cairo takes colour parts from 0 to 1, so 255 becomes 1.
constexpr Colour rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// A `t` of 0 gives `a`, 1 gives `b`, and 0.35 goes about a third of the way; `t` is not clamped.
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The colour stays set on the context until another replaces it, and several shapes below rely on
// that by filling more than once.
void setColour(cairo_t* cr, Colour c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// A small generator of numbers from a seed: the same seed, the same numbers
// on every machine (integer arithmetic only until the final division).
class Sequence {
public:
    // A state of 0 would stay 0 through the shifts and exclusive-ors of next(), so a zero seed is
    // replaced.
    explicit Sequence(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    // 0 <= value < 1.
    double next() {
        // A xorshift step: the three lines must keep their order, each working on the result of
        // the one before, with bits above 32 dropped.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The remainder runs from 0 to 9999, so values come in steps of 0.0001 and end at 0.9999.
        return (state_ % 10000u) / 10000.0;
    }
    // Takes exactly one number from the sequence, even when both bounds are equal.
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::uint32_t state_;
};

// An FNV-1a hash, in which the order of the letters counts. It uses no random source, so a code
// gets the same scene on each call.
std::uint32_t seedOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// Paints down to `horizonY` and no further; what lies below is left to the hills and the water.
// Coordinates grow downwards, so the top colour sits at 0.
void sky(cairo_t* cr, Colour top, Colour horizon, double horizonY) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, horizonY);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, horizon.r, horizon.g, horizon.b);
    cairo_rectangle(cr, 0, 0, kWidth, horizonY);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The context holds a reference of its own to its source, so the pattern can be released right
    // after use.
    cairo_pattern_destroy(gradient);
}

// A sun or moon with a soft glow around it.
void sun(cairo_t* cr, double x, double y, double radius, Colour colour) {
    // The glow starts at the disc's edge and fades out at four times its radius: a radius of 16
    // gives a glow reaching 64. It is painted first so that the disc covers its middle.
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, radius, x, y, radius * 4);
    cairo_pattern_add_color_stop_rgba(glow, 0, colour.r, colour.g, colour.b, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, colour.r, colour.g, colour.b, 0);
    cairo_arc(cr, x, y, radius * 4, 0, 2 * M_PI);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    setColour(cr, colour);
    cairo_fill(cr);
}

// A cloud of overlapping ellipses.
void cloud(cairo_t* cr, double x, double y, double width, Colour colour, double alpha) {
    setColour(cr, colour, alpha);
    // Five ellipses from left to right, the middle one larger and raised. For a width of 150 their
    // centres lie at -60, -30, 0, 30 and 60 from `x`; the middle one has the radii 48 and 26.4 and
    // sits 7.92 higher.
    for (int i = 0; i < 5; ++i) {
        const double cx = x + width * (i - 2) * 0.2;
        const double rx = width * (i == 2 ? 0.32 : 0.22);
        const double ry = rx * (i == 2 ? 0.55 : 0.45);
        cairo_save(cr);
        cairo_translate(cr, cx, y - (i == 2 ? ry * 0.3 : 0));
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path is not part of the saved state, so the stretched circle survives the restore,
        // while the next round starts again from unscaled coordinates.
        cairo_restore(cr);
        cairo_fill(cr);
    }
}

// A band of rolling hills whose tops wave around `baseY`, filled down to `bottom`.
void hills(cairo_t* cr, double baseY, double amplitude, double bottom, Sequence& sequence, Colour colour) {
    // The outline starts and ends on `bottom`, so the closed shape is filled from the wavy top
    // down to that line.
    cairo_move_to(cr, 0, bottom);
    double y = baseY - sequence.between(0, amplitude);
    cairo_line_to(cr, 0, y);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        // Both control points lie near the middle of the step at the same height, which rounds the
        // crest. With an amplitude of 35 they stand 14 to 42 above `baseY`, while the joints
        // between steps stand 0 to 35 above it.
        const double x1 = kWidth * (i - 0.5) / kSteps;
        const double x2 = kWidth * i / kSteps;
        const double top = baseY - sequence.between(amplitude * 0.4, amplitude * 1.2);
        const double next = baseY - sequence.between(0, amplitude);
        cairo_curve_to(cr, x1 - 20, top, x1 + 20, top, x2, next);
        y = next;
    }
    cairo_line_to(cr, kWidth, bottom);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

// A steep mountain side: peaks from `fromX` to `toX`, the highest at `peakY`.
void mountains(cairo_t* cr, double fromX, double toX, double peakY, double footY, Sequence& sequence, Colour colour) {
    cairo_move_to(cr, fromX, footY);
    // Four peaks take nine points: the odd ones are peaks, 2, 4 and 6 the dips between them, 0 and
    // 8 the ends.
    const int peaks = 4;
    for (int i = 0; i <= peaks * 2; ++i) {
        const double x = fromX + (toX - fromX) * i / (peaks * 2);
        // The outer points come down near the foot: the sides slope to the water.
        const bool end = i == 0 || i == peaks * 2;
        // With a peak at 40 and a foot at 190 the ends lie at 167.5, the peaks between 40 and 92.5
        // and the dips between 92.5 and 130, so a dip does not rise above a peak. The ends take no
        // number from the sequence.
        const double y = end     ? footY - (footY - peakY) * 0.15
                         : i % 2 ? peakY + sequence.between(0, (footY - peakY) * 0.35)
                                 : peakY + (footY - peakY) * sequence.between(0.35, 0.6);
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, toX, footY);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

// Water from `top` to the bottom, with light streaks on it.
void water(cairo_t* cr, double top, Colour near, Colour far, Colour light, Sequence& sequence) {
    // The far colour lies at the water's upper edge, the near one at the bottom of the picture.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(gradient, 0, far.r, far.g, far.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, near.r, near.g, near.b);
    cairo_rectangle(cr, 0, top, kWidth, kHeight - top);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_set_line_width(cr, 1.5);
    for (int i = 0; i < 28; ++i) {
        // Keeps the streaks between 4 below the water's edge and 2 above the picture's bottom.
        const double y = top + 4 + sequence.between(0, kHeight - top - 6);
        const double x = sequence.between(0, kWidth);
        // Streaks grow towards the viewer. On water 200 deep the factor is 0.12 for a streak 4
        // below the edge and about 1.09 at the lowest place. Length, `x` and `y` are taken in
        // separate statements, which fixes their order.
        const double length = sequence.between(12, 60) * (y - top + 20) / (kHeight - top);
        setColour(cr, light, 0.35);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + length, y);
        cairo_stroke(cr);
    }
}

// A block with rows of lit windows.
void building(cairo_t* cr, double x, double groundY, double width, double height, Colour colour, Colour windows,
              Sequence& sequence) {
    // `groundY` is the foot of the block, and the height is measured upwards from it.
    cairo_rectangle(cr, x, groundY - height, width, height);
    setColour(cr, colour);
    cairo_fill(cr);
    setColour(cr, windows, 0.7);
    // The limits keep the windows inside the walls: a block 24 wide and 30 high has three columns
    // and three rows. Each of these places takes a number whether its window is lit or not, so
    // changing a block's size also shifts the numbers for what is drawn later.
    for (double wy = groundY - height + 5; wy + 4 < groundY - 3; wy += 8)
        for (double wx = x + 3; wx + 3 < x + width - 2; wx += 6)
            if (sequence.next() < 0.45) {
                cairo_rectangle(cr, wx, wy, 2.5, 3.5);
                cairo_fill(cr);
            }
}

// Oslo at dusk: a low sun over the fjord, wooded ridges, the opera's white
// sloping roof at the water and the city hall's two towers behind it.
void drawOslo(cairo_t* cr) {
    Sequence sequence(seedOf("OSL"));
    const double horizon = 190;
    // The sky ends at the horizon; the ridges reach a little below it, and the water drawn later
    // covers their feet.
    sky(cr, rgb(38, 64, 118), rgb(244, 180, 120), horizon);
    sun(cr, 470, 150, 16, rgb(255, 214, 150));
    cloud(cr, 150, 60, 150, rgb(250, 210, 190), 0.35);
    cloud(cr, 380, 90, 110, rgb(250, 200, 170), 0.3);
    // The farther, higher ridge comes first so that the darker one in front overlaps it.
    hills(cr, horizon - 10, 35, horizon + 5, sequence, rgb(52, 70, 92));
    hills(cr, horizon, 18, horizon + 10, sequence, rgb(30, 48, 52));
    // The city hall's two brick towers.
    for (double x : {120.0, 176.0}) {
        building(cr, x, horizon + 6, 34, 92, rgb(120, 62, 48), rgb(255, 220, 150), sequence);
        // A cap 8 high that sits exactly on the tower: the wall ends 86 above the horizon, the cap
        // reaches from there to 94. It is 26 wide on a wall of 34, so 4 are left free on either
        // side.
        cairo_rectangle(cr, x + 4, horizon + 6 - 100, 26, 8);
        setColour(cr, rgb(100, 52, 40));
        cairo_fill(cr);
    }
    building(cr, 60, horizon + 6, 50, 40, rgb(70, 70, 86), rgb(255, 220, 150), sequence);
    building(cr, 220, horizon + 6, 44, 30, rgb(80, 74, 90), rgb(255, 220, 150), sequence);
    // The water starts where the buildings stand, 6 below the horizon. It has to come before the
    // opera, whose foot lies 30 below the horizon and would otherwise be painted over.
    water(cr, horizon + 6, rgb(22, 44, 78), rgb(120, 110, 130), rgb(255, 200, 140), sequence);
    // The opera: a white roof rising from the water to a flat top and a tall glass front.
    cairo_move_to(cr, 280, horizon + 30);
    cairo_line_to(cr, 360, horizon - 14);
    cairo_line_to(cr, 470, horizon - 20);
    cairo_line_to(cr, 560, horizon + 30);
    cairo_close_path(cr);
    setColour(cr, rgb(238, 236, 230));
    cairo_fill(cr);
    cairo_rectangle(cr, 392, horizon - 46, 40, 28);
    setColour(cr, rgb(214, 220, 226));
    cairo_fill(cr);
    // A strip 6 high along the roof's lower edge, from one corner to the other.
    cairo_move_to(cr, 280, horizon + 30);
    cairo_line_to(cr, 560, horizon + 30);
    cairo_line_to(cr, 560, horizon + 36);
    cairo_line_to(cr, 280, horizon + 36);
    cairo_close_path(cr);
    setColour(cr, rgb(150, 150, 160));
    cairo_fill(cr);
}

// Bergen in the morning: steep mountains on both sides of a fjord and the
// coloured gabled wharf houses along the quay.
void drawBergen(cairo_t* cr) {
    Sequence sequence(seedOf("BGO"));
    const double horizon = 170;
    sky(cr, rgb(120, 160, 190), rgb(232, 238, 236), horizon);
    cloud(cr, 300, 50, 200, rgb(255, 255, 255), 0.7);
    cloud(cr, 90, 80, 120, rgb(255, 255, 255), 0.55);
    // The left range starts at -20, outside the picture, so its slope is cut off by the edge. It
    // ends at 260 and the next begins at 330, which leaves the gap for the fjord.
    mountains(cr, -20, 260, 40, horizon + 20, sequence, rgb(58, 86, 72));
    mountains(cr, 330, 640, 30, horizon + 20, sequence, rgb(44, 70, 60));
    hills(cr, horizon + 5, 14, horizon + 20, sequence, rgb(36, 58, 48));
    // Starts 2 above the foot of the mountains and hills, so no unpainted line shows between land
    // and water.
    water(cr, horizon + 18, rgb(24, 58, 70), rgb(110, 150, 160), rgb(230, 240, 240), sequence);
    // The wharf: a row of gabled houses in red, ochre, white and yellow.
    const Colour colours[] = {rgb(178, 40, 34),  rgb(214, 160, 60), rgb(240, 236, 224), rgb(196, 70, 40),
                              rgb(232, 196, 80), rgb(150, 36, 30),  rgb(224, 220, 210)};
    const double quay = kHeight - 40;
    double x = 20;
    // The row ends by position and not by count; `i` just picks the colour, starting over with the
    // eighth house. Houses are 34 to 44 wide with 2 between them, which gives nine to twelve of
    // them.
    for (int i = 0; x < 420; ++i) {
        const Colour colour = colours[i % 7];
        const double width = 34 + 10 * sequence.next();
        const double height = 46 + 18 * sequence.next();
        cairo_rectangle(cr, x, quay - height, width, height);
        setColour(cr, colour);
        cairo_fill(cr);
        cairo_move_to(cr, x - 2, quay - height);
        // The gable rises by 0.6 of the width, 24 for a house 40 wide, and its eaves stand out by
        // 2 on both sides.
        cairo_line_to(cr, x + width / 2, quay - height - width * 0.6);
        cairo_line_to(cr, x + width + 2, quay - height);
        cairo_close_path(cr);
        // The roof takes the wall's colour, darkened by 35 percent towards a near black, so that
        // each house keeps its own tone.
        setColour(cr, mix(colour, rgb(30, 20, 20), 0.35));
        cairo_fill(cr);
        setColour(cr, rgb(250, 248, 240));
        // Rows lie 14 apart, the first 8 below the eaves. A wall 46 high gets two rows and one 60
        // high gets three; the limit keeps the door-high strip above the quay free.
        for (double wy = quay - height + 8; wy < quay - 14; wy += 14) {
            cairo_rectangle(cr, x + 6, wy, 6, 8);
            cairo_rectangle(cr, x + width - 12, wy, 6, 8);
            cairo_fill(cr);
        }
        x += width + 2;
    }
    cairo_rectangle(cr, 0, quay, 440, 10);
    setColour(cr, rgb(70, 66, 60));
    cairo_fill(cr);
}

// London under a soft sky: the river, the clock tower, the great wheel and
// the cathedral's dome among the roofs.
void drawLondon(cairo_t* cr) {
    Sequence sequence(seedOf("LHR"));
    const double horizon = 205;
    sky(cr, rgb(128, 146, 170), rgb(226, 218, 200), horizon);
    sun(cr, 110, 70, 12, rgb(255, 244, 214));
    cloud(cr, 260, 70, 220, rgb(240, 240, 244), 0.6);
    cloud(cr, 500, 40, 160, rgb(236, 236, 240), 0.5);
    const Colour stone = rgb(58, 62, 76);
    for (double x = 0; x < kWidth; x += 26)
        building(cr, x, horizon, 24, 20 + 30 * sequence.next(), rgb(84, 88, 102), rgb(250, 230, 170), sequence);
    // The cathedral's dome.
    cairo_rectangle(cr, 370, horizon - 50, 60, 50);
    setColour(cr, stone);
    cairo_fill(cr);
    // As `y` grows downwards, the arc from pi to two pi is the upper half of the circle. It stands
    // on the block's top edge and uses the block's colour, which is still set.
    cairo_arc(cr, 400, horizon - 50, 26, M_PI, 2 * M_PI);
    cairo_fill(cr);
    // The lantern starts 2 below the top of the dome, so the two shapes join without a gap.
    cairo_rectangle(cr, 397, horizon - 92, 6, 18);
    cairo_fill(cr);
    // The wheel: a rim, spokes and its legs.
    cairo_set_line_width(cr, 2.5);
    setColour(cr, rgb(232, 232, 236));
    // The fill before has emptied the path. With a point left in it, cairo would draw a line from
    // there to the start of the arc.
    cairo_arc(cr, 500, horizon - 62, 56, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1);
    // Sixteen spokes, one each 22.5 degrees, are gathered in one path and stroked together after
    // the loop.
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        cairo_move_to(cr, 500, horizon - 62);
        cairo_line_to(cr, 500 + 56 * std::cos(angle), horizon - 62 + 56 * std::sin(angle));
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    // The legs meet at the hub and end 4 below the horizon, where the water begins; the rim's
    // lowest point stays 6 above the horizon.
    cairo_move_to(cr, 480, horizon + 4);
    cairo_line_to(cr, 500, horizon - 62);
    cairo_line_to(cr, 520, horizon + 4);
    cairo_stroke(cr);
    // The clock tower with its face and spire.
    cairo_rectangle(cr, 190, horizon - 130, 28, 130);
    setColour(cr, rgb(120, 104, 76));
    cairo_fill(cr);
    // The spire overhangs the tower by 4 on each side and has its tip over the middle, at 204. It
    // is filled in the tower's colour, so the face's colour must not be set before it.
    cairo_move_to(cr, 186, horizon - 130);
    cairo_line_to(cr, 204, horizon - 176);
    cairo_line_to(cr, 222, horizon - 130);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 204, horizon - 112, 10, 0, 2 * M_PI);
    setColour(cr, rgb(244, 234, 200));
    cairo_fill(cr);
    setColour(cr, rgb(40, 36, 30));
    cairo_set_line_width(cr, 1.5);
    // Two hands from the centre of the face: one 7 straight up, the other 5 to the right and 2
    // down. The second move starts a new line, so both share one stroke.
    cairo_move_to(cr, 204, horizon - 112);
    cairo_line_to(cr, 204, horizon - 119);
    cairo_move_to(cr, 204, horizon - 112);
    cairo_line_to(cr, 209, horizon - 110);
    cairo_stroke(cr);
    water(cr, horizon + 4, rgb(60, 70, 78), rgb(150, 150, 140), rgb(240, 236, 220), sequence);
    // The embankment is 5 high and painted after the water, which begins 4 below the horizon, so
    // it hides the seam.
    cairo_rectangle(cr, 0, horizon, kWidth, 5);
    setColour(cr, rgb(90, 86, 80));
    cairo_fill(cr);
}

// New York on a clear day: a skyline of towers, the tallest with its spire,
// and a suspension bridge over the water.
void drawNewYork(cairo_t* cr) {
    Sequence sequence(seedOf("JFK"));
    const double horizon = 200;
    sky(cr, rgb(30, 104, 204), rgb(176, 214, 240), horizon);
    sun(cr, 90, 60, 14, rgb(255, 250, 220));
    cloud(cr, 420, 50, 140, rgb(255, 255, 255), 0.75);
    // The step takes its number after the body has run, so the order for each tower is height,
    // colour, width, windows, then the distance to the next one. Distances are 18 to 28 and widths
    // 16 to 24, so towers may stand apart or overlap.
    for (double x = 150; x < 590; x += 18 + 10 * sequence.next()) {
        const double height = 50 + 110 * sequence.next();
        const Colour colour = mix(rgb(60, 72, 96), rgb(120, 132, 150), sequence.next());
        // The width is the one number taken within the argument list, so the order in which
        // arguments are evaluated does not matter; building takes its own after that.
        building(cr, x, horizon, 16 + 8 * sequence.next(), height, colour, rgb(230, 240, 250), sequence);
    }
    // The tallest tower and its spire.
    building(cr, 330, horizon, 30, 170, rgb(70, 80, 100), rgb(230, 240, 250), sequence);
    // The top is centred on the tower at 345 and starts where its wall ends, 170 above the
    // horizon. The random towers stay below 160, so this one rises above them.
    cairo_rectangle(cr, 338, horizon - 190, 14, 20);
    setColour(cr, rgb(70, 80, 100));
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 345, horizon - 190);
    cairo_line_to(cr, 345, horizon - 226);
    cairo_stroke(cr);
    // Comes before the bridge, whose towers reach 30 below the horizon and must stand in front of
    // the water.
    water(cr, horizon, rgb(20, 60, 110), rgb(110, 160, 200), rgb(240, 250, 255), sequence);
    // The bridge: two towers, the deck and the cables between them.
    const Colour steel = rgb(40, 44, 56);
    setColour(cr, steel);
    for (double x : {40.0, 200.0}) {
        // Each tower is 10 wide around its `x` and runs from 60 above the horizon to 30 below it,
        // crossing the deck drawn next.
        cairo_rectangle(cr, x - 5, horizon - 60, 10, 90);
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 0, horizon + 18, 250, 5);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 0, horizon - 10);
    // Each curve begins where the one before ended, at the towers at 40 and 200, so the cable is a
    // single line and is stroked once.
    cairo_curve_to(cr, 14, horizon - 30, 30, horizon - 55, 40, horizon - 58);
    cairo_curve_to(cr, 90, horizon + 14, 150, horizon + 14, 200, horizon - 58);
    cairo_curve_to(cr, 214, horizon - 40, 236, horizon - 12, 250, horizon + 18);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.8);
    // Fifteen hangers, from 50 to 190, are gathered in one path that ends on the deck and is
    // stroked with a thinner line.
    for (double x = 50; x < 195; x += 10) {
        const double t = (x - 40) / 160;
        const double cableY = horizon - 58 + 72 * 4 * t * (1 - t) * 0.95;
        cairo_move_to(cr, x, cableY);
        cairo_line_to(cr, x, horizon + 18);
    }
    cairo_stroke(cr);
}

// Any other airport: a scene composed from its code's letters (sky and sea
// colours, the lie of the land, a skyline of towers and a lighthouse). Each
// number is drawn in a statement of its own, so that the order in which they
// are taken never depends on the compiler.
void drawElsewhere(cairo_t* cr, const std::string& code) {
    Sequence sequence(seedOf(code));
    // Taken first because the places of the sun, the clouds, the land and the water are measured
    // from it.
    const double horizon = sequence.between(160, 210);
    const Colour top = mix(rgb(20, 60, 140), rgb(120, 40, 110), sequence.next());
    const Colour low = mix(rgb(250, 200, 140), rgb(200, 230, 250), sequence.next());
    sky(cr, top, low, horizon);
    const double sunX = sequence.between(60, 540);
    // The upper limit follows the horizon: at 160 the sun's centre lies between 40 and 110, so it
    // stays at least 50 above the horizon.
    const double sunY = sequence.between(40, horizon - 50);
    const double sunRadius = sequence.between(10, 20);
    sun(cr, sunX, sunY, sunRadius, mix(rgb(255, 240, 200), rgb(255, 200, 150), sequence.next()));
    for (int i = 0; i < 3; ++i) {
        const double x = sequence.between(40, 560);
        const double y = sequence.between(30, horizon - 60);
        const double width = sequence.between(80, 200);
        cloud(cr, x, y, width, rgb(255, 255, 255), sequence.between(0.3, 0.7));
    }
    const double amplitude = sequence.between(20, 60);
    const Colour land = mix(rgb(40, 70, 60), rgb(90, 80, 70), sequence.next());
    // The land reaches down to 4 below the horizon, where the water begins, so nothing is left
    // unpainted under the sky.
    hills(cr, horizon - 6, amplitude, horizon + 4, sequence, land);
    const double skylineFrom = sequence.between(40, 300);
    // Eleven towers, 22 apart and 18 wide, starting at a place the code decides. Their feet lie on
    // the water's edge.
    for (double x = skylineFrom; x < skylineFrom + 240; x += 22) {
        const double height = sequence.between(20, 90);
        const Colour colour = mix(rgb(50, 56, 70), rgb(110, 100, 96), sequence.next());
        building(cr, x, horizon + 4, 18, height, colour, rgb(250, 230, 180), sequence);
    }
    const Colour sea = mix(rgb(10, 40, 80), rgb(20, 80, 90), sequence.next());
    // The far water is mixed from the two sky colours, so that it suits whatever sky the code has
    // produced.
    water(cr, horizon + 4, sea, mix(top, low, 0.6), rgb(255, 250, 240), sequence);
    // A lighthouse on a rock.
    const double x = sequence.between(500, 570);
    // The upper half of a circle of radius 26, whose top lies 2 above the horizon. The
    // lighthouse's foot is 2 below the horizon, where the rock is about 28 wide, enough to hold
    // its 16. Both come after the water they stand in.
    cairo_arc(cr, x, horizon + 24, 26, M_PI, 2 * M_PI);
    setColour(cr, rgb(60, 56, 50));
    cairo_fill(cr);
    cairo_move_to(cr, x - 8, horizon + 2);
    // The sides lean in from 16 wide at the foot to 10 at the top, 52 higher.
    cairo_line_to(cr, x - 5, horizon - 50);
    cairo_line_to(cr, x + 5, horizon - 50);
    cairo_line_to(cr, x + 8, horizon + 2);
    cairo_close_path(cr);
    setColour(cr, rgb(240, 236, 230));
    cairo_fill(cr);
    cairo_rectangle(cr, x - 6, horizon - 30, 12, 8);
    setColour(cr, rgb(190, 40, 40));
    cairo_fill(cr);
}

// Lets a unique_ptr release the surface on each way out, the throwing ones included; PixbufDeleter
// does the same for the pixbuf.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct PixbufDeleter {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

}  // namespace

std::string demoDestinationJPEG(const std::string& code) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kDemoPhotographWidth, kDemoPhotographHeight));
    // Cairo keeps errors instead of reporting them call by call: if the surface could not be made,
    // the context starts in an error state, drawing on it does nothing, and the status read after
    // the scene tells of it.
    cairo_t* cr = cairo_create(surface.get());
    if (code == "OSL")
        drawOslo(cr);
    else if (code == "BGO")
        drawBergen(cr);
    else if (code == "LHR")
        drawLondon(cr);
    else if (code == "JFK")
        drawNewYork(cr);
    else
        drawElsewhere(cr, code);
    // Read before the context is destroyed, since the status goes with it. The context has no
    // owner of its own here, so it is released before the throw.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("demoDestinationJPEG: drawing failed: ") + cairo_status_to_string(status));
    // Cairo asks for a flush before its pixels are read directly, so that pending drawing has
    // reached the memory.
    cairo_surface_flush(surface.get());

    // Cairo's RGB24 keeps each pixel in a native-endian 32-bit word, 0x00RRGGBB; the encoder takes RGB bytes.
    std::unique_ptr<GdkPixbuf, PixbufDeleter> pixbuf(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kDemoPhotographWidth, kDemoPhotographHeight));
    if (!pixbuf) throw std::runtime_error("demoDestinationJPEG: no memory for the picture");
    const unsigned char* source = cairo_image_surface_get_data(surface.get());
    // Rows may be padded, and the two libraries pad differently. Both strides count bytes, so a
    // row's address is worked out in bytes before it is read as 32-bit words.
    const int sourceStride = cairo_image_surface_get_stride(surface.get());
    guchar* target = gdk_pixbuf_get_pixels(pixbuf.get());
    const int targetStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < kDemoPhotographHeight; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(source + static_cast<std::ptrdiff_t>(y) * sourceStride);
        guchar* out = target + static_cast<std::ptrdiff_t>(y) * targetStride;
        for (int x = 0; x < kDemoPhotographWidth; ++x) {
            // The narrowing cast keeps the lowest byte: 0x00F4B478 gives F4, then B4, then 78, in
            // the order red, green, blue.
            out[3 * x] = static_cast<guchar>(row[x] >> 16);
            out[3 * x + 1] = static_cast<guchar>(row[x] >> 8);
            out[3 * x + 2] = static_cast<guchar>(row[x]);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // Option names and values are two parallel lists, each ended by a null pointer; the encoder
    // takes the quality as text.
    const char* keys[] = {"quality", nullptr};
    const char* values[] = {"90", nullptr};
    if (!gdk_pixbuf_save_to_bufferv(pixbuf.get(), &buffer, &size, "jpeg", const_cast<char**>(keys),
                                    const_cast<char**>(values), &error)) {
        // The message is copied before the error that holds it is freed.
        const std::string reason = error && error->message ? error->message : "unknown";
        if (error) g_error_free(error);
        throw std::runtime_error("demoDestinationJPEG: the JPEG encoder failed: " + reason);
    }
    // Copied with its length, because JPEG bytes may hold zeros. The buffer was allocated by GLib
    // and is therefore released with g_free.
    std::string jpeg(buffer, size);
    g_free(buffer);
    return jpeg;
}
