#pragma once

#include "engine/BlocklistApp.h"

#include <QDateTime>
#include <QSet>

// The apps and moments the engine's tests share. A test program compiles its
// files together, so each is named once: every file means the same Firefox
// and the same Monday.
inline const BlocklistApp kFirefox { "org.mozilla.firefox", "Firefox", "/apps/firefox.desktop" };
inline const BlocklistApp kMaps { "org.gnome.Maps", "Maps", "/apps/maps.desktop" };
inline const BlocklistApp kFinder { "com.apple.finder", "Finder", "/apps/finder.desktop" };

inline const QSet<int> kWeekdays { 1, 2, 3, 4, 5 };

inline QDateTime local(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// 14 December 2026 is a Monday.
inline QDateTime monday(int h, int mi = 0, int s = 0) { return local(2026, 12, 14, h, mi, s); }
