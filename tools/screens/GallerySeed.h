#pragma once

#include <QColor>
#include <QString>

// Set-up helpers for gallery states: things a picture needs that no manager
// makes (applications installed on the machine).
namespace galleryseed {

// Installs an application `id` named `name` for this state's desktop: a
// .desktop file under XDG_DATA_HOME/applications and an icon of our own (a
// rounded square of `color` with the name's initial). Returns the entry's path.
QString installApp(const QString& id, const QString& name, const QColor& color);

} // namespace galleryseed
