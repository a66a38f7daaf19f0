/*
 * Draws a named house picture from the embedded SVGs, centred in the item, with an optional locked
 * look and a round fade. A setter that changes a value emits changed(), which schedules a repaint.
 * paint() then builds a key from the source, the size in device pixels and the look settings, and
 * makes the picture again only if that key differs from the last one. Everything in the cache is
 * computed in device pixels; the device pixel ratio is set on it last, so that it can be placed in
 * points.
 */
#include "LockedHousePicture.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// One horizontal box pass of radius `r` over premultiplied ARGB rows,
// written transposed so that the next call blurs the other direction.
QImage boxPassTransposed(const QImage& in, int r)
{
    // The image must not be null: with a width of 0 the clamp below would have no valid range.
    // Each pass costs the same for any radius, because the sums slide along the row instead of
    // being added up anew.
    const int w = in.width();
    const int h = in.height();
    QImage out(h, w, QImage::Format_ARGB32_Premultiplied);
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        // Reads past either end repeat the edge pixel, so the border neither darkens nor turns
        // transparent.
        auto at = [&](int x) { return row[std::clamp(x, 0, w - 1)]; };
        int a = 0, red = 0, green = 0, blue = 0;
        for (int x = -r; x <= r; ++x) {
            const QRgb p = at(x);
            a += qAlpha(p);
            red += qRed(p);
            green += qGreen(p);
            blue += qBlue(p);
        }
        // With r = 1 and values 30, 60, 90 the first window is 30+30+60, giving 40; then 30 leaves
        // and 90 enters, giving 60; the last is 80. Colours are averaged with the same divisor as
        // alpha, so none exceeds alpha and the pixel stays validly premultiplied.
        for (int x = 0; x < w; ++x) {
            reinterpret_cast<QRgb*>(out.scanLine(x))[y] = qRgba(red / span, green / span, blue / span, a / span);
            const QRgb leaving = at(x - r);
            const QRgb entering = at(x + r + 1);
            a += qAlpha(entering) - qAlpha(leaving);
            red += qRed(entering) - qRed(leaving);
            green += qGreen(entering) - qGreen(leaving);
            blue += qBlue(entering) - qBlue(leaving);
        }
    }
    return out;
}

} // namespace

LockedHousePicture::LockedHousePicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &LockedHousePicture::changed, this, [this] { update(); });
}

// The equality test keeps a QML binding that writes the same value again from causing a repaint.
template <typename T> void LockedHousePicture::assign(T& member, const T& value)
{
    if (member == value)
        return;
    member = value;
    emit changed();
}

void LockedHousePicture::setSource(const QString& source) { assign(m_source, source); }
void LockedHousePicture::setLocked(bool locked) { assign(m_locked, locked); }
void LockedHousePicture::setBlur(qreal blur) { assign(m_blur, blur); }
void LockedHousePicture::setGrey(qreal grey) { assign(m_grey, grey); }
void LockedHousePicture::setDim(qreal dim) { assign(m_dim, dim); }
void LockedHousePicture::setFadeFrom(qreal radius) { assign(m_fadeFrom, radius); }
void LockedHousePicture::setFadeTo(qreal radius) { assign(m_fadeTo, radius); }

QImage LockedHousePicture::lockedLook(const QImage& picture, qreal sigma, qreal grey, qreal dim)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // The radius solves r*(r+1) = sigma*sigma, the variance of three boxes: sigma 6 gives 5.52,
    // rounded to 6. It is never below 1, so a tiny sigma has to skip the blur here or it would
    // still be softened by a whole pixel.
    if (sigma > 0.2) {
        // Three box passes of this radius come close to a Gaussian of sigma.
        const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
        // Each pass transposes twice, so the image has its own orientation and size again after
        // every round.
        for (int pass = 0; pass < 3; ++pass)
            image = boxPassTransposed(boxPassTransposed(image, r), r);
    }
    grey = std::clamp(grey, 0.0, 1.0);
    dim = std::clamp(dim, 0.0, 1.0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Luminance can be taken from premultiplied values, since it carries the same alpha
            // factor as the channels. For an opaque (200, 100, 50) it is 124.2; with grey 0.5 and
            // dim 0.8 red becomes 162.1 * 0.8, rounded to 130, and alpha becomes 204.
            const double luma = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
            const auto look
                = [&](int c) { return std::clamp(int(std::lround((c + (luma - c) * grey) * dim)), 0, 255); };
            line[x] = qRgba(
                look(qRed(p)), look(qGreen(p)), look(qBlue(p)), std::clamp(int(std::lround(qAlpha(p) * dim)), 0, 255));
        }
    }
    return image;
}

void LockedHousePicture::paint(QPainter* painter)
{
    if (m_source.isEmpty() || width() < 1 || height() < 1)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    const QString key = QStringLiteral("%1/%2x%3/%4/%5/%6/%7/%8-%9")
                            .arg(m_source)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(m_locked)
                            .arg(m_blur)
                            .arg(m_grey)
                            .arg(m_dim)
                            .arg(m_fadeFrom)
                            .arg(m_fadeTo);
    if (key != m_cacheKey) {
        // Stored before loading, so a picture that fails to load is not read again on each
        // repaint, only once the key changes.
        m_cacheKey = key;
        QImageReader reader(QStringLiteral(":/quorvanel/images/") + m_source + QStringLiteral(".svg"));
        QSize size = reader.size();
        if (size.isEmpty())
            size = pixels;
        // Set before read(), so that the SVG is rendered at its final size instead of being
        // enlarged afterwards. A 100x200 picture in a 300x300 pixel area is read at 150x300.
        reader.setScaledSize(size.scaled(pixels, Qt::KeepAspectRatio));
        const QImage picture = reader.read();
        // The blur radius is the sharp picture's reach in points; the bell
        // curve's width is about half of it.
        m_cache = m_locked ? lockedLook(picture, 0.6 * m_blur * ratio, m_grey, m_dim)
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // This test also guards the division by m_fadeTo below. The radii are scaled by hand
        // because the cache still has a ratio of 1 here; setting the ratio earlier would scale
        // them twice.
        if (m_fadeTo > 0 && !m_cache.isNull()) {
            // The picture's own middle, where the item centres it.
            QRadialGradient fade(QPointF(m_cache.width(), m_cache.height()) / 2, m_fadeTo * ratio);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(std::clamp(m_fadeFrom / m_fadeTo, 0.0, 1.0), Qt::black);
            fade.setColorAt(1, Qt::transparent);
            QPainter mask(&m_cache);
            // DestinationIn keeps the picture's colours and multiplies them by the gradient's
            // alpha, so the black of the stops never shows. With a fade from 80 to 100 the picture
            // is whole up to stop 0.8.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.fillRect(m_cache.rect(), fade);
        }
        m_cache.setDevicePixelRatio(ratio);
    }
    if (m_cache.isNull())
        return;
    const QSizeF drawn = m_cache.deviceIndependentSize();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), m_cache);
}
