// Synthesised desktop input for the host's tests: GDK events put into GDK's
// queue, from which the pump on the main run loop dispatches them as if the
// X server had sent them.
#pragma once

#include <gtk/gtk.h>

#include "TestSupport/Watchdog.h"

namespace host_events {

// Puts an event for `target` into GDK's queue and frees it.
inline void put(GdkEvent* event, GdkWindow* target, bool keyboard = false) {
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
    gdk_event_put(event);
    gdk_event_free(event);
}

inline void putButton(GdkWindow* target, GdkEventType type, double x, double y, guint button = 1) {
    GdkEvent* event = gdk_event_new(type);
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    put(event, target);
}

// Motion with button 1 held.
inline void putMotion(GdkWindow* target, double x, double y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = GDK_BUTTON1_MASK;
    event->motion.time = GDK_CURRENT_TIME;
    put(event, target);
}

// A notch of the wheel.
inline void putScroll(GdkWindow* target, GdkScrollDirection direction, double x, double y) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.direction = direction;
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.time = GDK_CURRENT_TIME;
    put(event, target);
}

// A press and a release of the key, with the keyboard's keycode for it when
// it has one, and the modifiers held (state).
inline void putKey(GdkWindow* target, guint keyval, guint state = 0) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.time = GDK_CURRENT_TIME;
        GdkKeymapKey* entries = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &entries,
                                              &count) &&
            count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
        }
        g_free(entries);
        put(event, target, true);
    }
}

// The window manager's word that the window was minimised or restored.
inline void putWindowState(GdkWindow* target, bool iconified) {
    GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
    event->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
    event->window_state.new_window_state = iconified ? GDK_WINDOW_STATE_ICONIFIED : GdkWindowState(0);
    put(event, target);
}

// Runs the main run loop until every event put so far has been handled: a
// marker put after them comes out of GDK's queue, which hands its events over
// in order, after them. (An idle source is no such sign: GDK holds queued
// events back while a frame of a window's clock is under way, and an idle can
// run in that gap.)
inline void deliver() {
    bool handled = false;
    gdk_event_handler_set(
        [](GdkEvent* event, gpointer data) {
            // Only a put event is empty: GDK drops the X events it makes nothing of.
            if (event->type == GDK_NOTHING) {
                *static_cast<bool*>(data) = true;
            } else {
                gtk_main_do_event(event);
            }
        },
        &handled, nullptr);
    GdkEvent* marker = gdk_event_new(GDK_NOTHING);
    gdk_event_put(marker);
    gdk_event_free(marker);
    runCurrentLoopUntil([&] { return handled; }, "the synthesised events");
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
}

}  // namespace host_events
