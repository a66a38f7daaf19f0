/*
 * Hands the window icon to QML for whatever id is asked, at 64 by 64 when the requested size is
 * not valid.
 */
#include "ProgramIconProvider.h"

#include "WindowIcon.h"

namespace app {

ProgramIconProvider::ProgramIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap ProgramIconProvider::requestPixmap(const QString&, QSize* size, const QSize& requestedSize)
{
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    const QPixmap pixmap = WindowIcon::icon().pixmap(wanted);
    // Reports the size obtained, which can be smaller than the one wanted.
    if (size)
        *size = pixmap.size();
    return pixmap;
}

} // namespace app
