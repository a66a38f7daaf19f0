/*
 * Serves application icons to QML by desktop ID and size. A request is looked up in a cache keyed
 * by both; on a miss the desktop entry's icon is loaded and fitted, or the placeholder is drawn,
 * and the result is cached.
 */
#include "AppIconProvider.h"

#include "platform/DesktopIcon.h"

#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QUrl>

namespace {

constexpr int kDefaultPixels = 128;
constexpr int kLargestPixels = 1024;

} // namespace

AppIconProvider::AppIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void AppIconProvider::installOn(QQmlEngine* engine)
{
    if (engine && !engine->imageProvider(kProviderId))
        engine->addImageProvider(kProviderId, new AppIconProvider);
}

QImage AppIconProvider::placeholder(int pixels)
{
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/quorvanel/images/AppPlaceholder.svg"));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, pixels, pixels));
    return out;
}

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    int pixels = kDefaultPixels;
    // With one side left at 0 the other decides: 64 x 0 gives 64, and 0 x 0 is raised to 1 by the
    // clamp.
    if (requestedSize.isValid())
        pixels = std::max(requestedSize.width(), requestedSize.height());
    pixels = std::clamp(pixels, 1, kLargestPixels);
    const QString desktopId = QUrl::fromPercentEncoding(id.toUtf8());
    const QString key = desktopId + QLatin1Char('@') + QString::number(pixels);

    QImage image;
    {
        // Qt may ask from several threads. The lock is held only for the lookup and the insert, so
        // a slow load does not block other requests; two threads may then load the same icon, and
        // the later insert wins.
        QMutexLocker locker(&m_lock);
        image = m_cache.value(key);
    }
    if (image.isNull()) {
        image = platform::desktopEntryIcon(platform::desktopFileForId(desktopId), pixels);
        if (image.isNull())
            image = placeholder(pixels);
        else if (image.width() != pixels || image.height() != pixels)
            image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QMutexLocker locker(&m_lock);
        m_cache.insert(key, image);
    }
    if (size)
        *size = image.size();
    return image;
}
