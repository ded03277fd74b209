// The window's GTK widgets, for the host's own tests, which synthesise input
// on them and draw them into surfaces of their own.
#pragma once

#include <gtk/gtk.h>

#include "UIKitHost/UIHostWindow.h"

struct UIHostWindowAccess {
    static GtkWidget* toplevel(const UIHostWindow& window);
    static GtkWidget* drawingArea(const UIHostWindow& window);
};
