#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// Asks the window manager to bring a window forward, as a pager or task bar
// does; a freshly mapped window is not always given the focus by itself.
void activateWindow(quint32 window);

// Sends an EWMH request about `window` (0: the root window itself) to the
// window manager, as a pager does.
void sendWindowManagerRequest(quint32 window, const char* type, const QList<quint32>& data);
// A 32-bit CARDINAL property of `window` (0: the root window).
std::optional<quint32> cardinalProperty(quint32 window, const char* name);
// Mapped with every ancestor mapped: on the desktop being shown.
bool isViewable(quint32 window);
