// The process's one Pango font map, which knows only the pinned font files,
// renders without hinting, with unhinted metrics and grey antialiasing.
#pragma once

#include <pango/pangocairo.h>

#include <mutex>

// Pango's font maps are not safe to use from two threads at once: every use
// of the font map (loading a font, laying out and drawing text) holds this
// process-wide lock.
std::unique_lock<std::recursive_mutex> CTFontSetupLock();
// The font map, made on first use; it lives as long as the process.
PangoFontMap* CTFontSetupFontMap();
// A new Pango context of the font map with the pinned rendering options.
PangoContext* CTFontSetupCreateContext();
// The calling thread's own context of the font map (Pango contexts are not
// shared between threads), made on first use and released when the thread ends.
PangoContext* CTFontSetupSharedContext();
// The description of the pinned face for an entry of the font table, at size points.
PangoFontDescription* CTFontSetupDescription(bool bold, bool italic, double size);
// Points of a length in Pango units (1/PANGO_SCALE points).
inline double CTFontSetupPoints(int units) { return static_cast<double>(units) / PANGO_SCALE; }
