#pragma once

#include <QtGlobal>

// Asks the window manager to bring a window forward, as a pager or task bar
// does; a freshly mapped window is not always given the focus by itself.
void activateWindow(quint32 window);
