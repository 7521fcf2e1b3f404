#pragma once

#include <functional>

class QWidget;

// Runs work one event-loop turn after a shown window's first frame is painted. Start-up work
// whose results are never in that frame (service reads, which load the TLS backend, and the
// keyring) would only delay it. A window that is hidden or minimized when the event loop first
// runs paints nothing to wait for, so the work runs then.
void afterFirstFrame(QWidget* window, std::function<void()> work);

// Holds Qt's plugin lookup back until the first afterFirstFrame work of a window runs (or its
// window goes first). Before Qt reads even a PNG with its built-in reader it loads every image
// format plugin library to ask whether one of them reads it, and icons look for icon engine
// plugins; the first frame needs only PNG images and SVG drawn by the renderer itself. The
// program calls this before it sets its look and builds the window; the platform plugin is
// loaded by then. Only on X11 and off screen, where creating a window needs no other plugin.
void holdPluginsUntilFirstFrame();
