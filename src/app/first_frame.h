#pragma once

#include <functional>

class QWidget;

// Runs work one event-loop turn after a shown window's first frame is painted. Start-up work
// whose results are never in that frame (service reads, which load the TLS backend, and the
// keyring) would only delay it. A window that is hidden or minimized when the event loop first
// runs paints nothing to wait for, so the work runs then.
void afterFirstFrame(QWidget* window, std::function<void()> work);
