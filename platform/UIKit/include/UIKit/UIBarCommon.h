// Values the bars share: their styles and the metrics their background
// images are set for.
#pragma once

// How a bar looks without a background image or bar tint of its own: the
// default style is a light bar with a black title, black a dark bar with a
// white title; black translucent a dark bar that lets what lies under it
// show through.
enum UIBarStyle : long {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
    UIBarStyleBlackTranslucent = 2,
};

// The bar height a background image is meant for. The phone stays in
// portrait, so only the default metrics are ever drawn.
enum UIBarMetrics : long {
    UIBarMetricsDefault = 0,
    UIBarMetricsLandscapePhone = 1,
};
