#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The icon a desktop entry names with Icon=: an absolute path, or a name
// looked up in the icon theme, then in hicolor and pixmaps under the data
// folders. Vector icons are drawn at `pixels`; bitmaps come at their own
// size. Null when the entry names none or none can be read. Needs a GUI
// application.
QImage desktopEntryIcon(const QString& desktopFile, int pixels);
// The same for an Icon= value itself.
QImage iconNamed(const QString& iconValue, int pixels);
// The .desktop file of an application id (as DesktopEntry::id), searched in
// the applications folders in their order; empty when there is none. Ids that
// could leave those folders are refused.
QString desktopFileForId(const QString& id);

} // namespace platform
