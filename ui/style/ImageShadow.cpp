/*
 * Turns a picture into a blurred, single-coloured silhouette and paints it from a cache. Changes
 * to the source, colour, blur, size or screen drop the cache and ask for a repaint; the next paint
 * renders the shadow again. Rendering works in device pixels throughout, and the blur can also be
 * used alone on another image.
 */
#include "ImageShadow.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

ImageShadow::ImageShadow(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &QQuickItem::widthChanged, this, &ImageShadow::invalidate);
    connect(this, &QQuickItem::heightChanged, this, &ImageShadow::invalidate);
}

void ImageShadow::setSource(const QUrl& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    invalidate();
}

void ImageShadow::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    invalidate();
}

void ImageShadow::setBlur(qreal blur)
{
    blur = std::max<qreal>(0, blur);
    // Both sides are raised by 1 because qFuzzyCompare is relative and does not work against zero.
    if (qFuzzyCompare(blur + 1, m_blur + 1))
        return;
    m_blur = blur;
    emit blurChanged();
    invalidate();
}

void ImageShadow::invalidate()
{
    // A null cache is what tells paint() to render. A render that fails leaves it null too, so the
    // next paint tries again.
    m_cache = QImage();
    update();
}

void ImageShadow::itemChange(ItemChange change, const ItemChangeData& value)
{
    // The kept shadow is drawn in the window's device pixels: on a screen of
    // another density it would be stretched, soft or blocky, until some other
    // change redrew it.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        invalidate();
    QQuickPaintedItem::itemChange(change, value);
}

void ImageShadow::paint(QPainter* painter)
{
    if (m_cache.isNull())
        m_cache = render();
    if (!m_cache.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), m_cache);
}

QImage ImageShadow::render() const
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // For a 120 point square with blur 8 at density 2, size is 240, the margin 32 and the
    // picture's room 176 pixels.
    const QSize size = (QSizeF(width(), height()) * dpr).toSize();
    const qreal margin = this->margin() * dpr;
    const QSize inner = (QSizeF(size) - QSizeF(2 * margin, 2 * margin)).toSize();
    if (size.isEmpty() || inner.isEmpty() || m_source.isEmpty())
        return {};
    // QImageReader takes resource paths as ":/...", not as qrc URLs.
    const QString path = m_source.scheme() == u"qrc" ? QLatin1Char(':') + m_source.path() : m_source.toLocalFile();
    QImageReader reader(path);
    // When the size cannot be read before decoding, the picture fills the whole inner area,
    // whatever its proportions.
    QSize picture = reader.size().isValid() ? reader.size() : inner;
    picture.scale(inner, Qt::KeepAspectRatio);
    reader.setScaledSize(picture);
    const QImage shape = reader.read();
    if (shape.isNull())
        return {};

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(QPointF((size.width() - picture.width()) / 2.0, (size.height() - picture.height()) / 2.0), shape);
    // SourceIn keeps the picture's alpha and replaces its colours: under a colour of alpha 115, an
    // opaque pixel ends at 115 and a half-clear one near 58.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), m_color);
    p.end();
    blurInPlace(out, m_blur * dpr);
    // Set only now, since a density on the image earlier would have scaled the painter's
    // coordinates, which are already device pixels.
    out.setDevicePixelRatio(dpr);
    return out;
}

void ImageShadow::blurInPlace(QImage& image, qreal blur)
{
    // Three box blurs of width w make a Gaussian of variance (w² - 1) / 4.
    const qreal sigma = blur / 2;
    const int radius = int(std::lround(std::sqrt(4 * sigma * sigma + 1) / 2));
    if (radius < 1 || image.isNull())
        return;
    // Premultiplied, so clear pixels add no colour of their own to the averages; the passes also
    // rely on 32-bit pixels.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height(), span = 2 * radius + 1;
    std::vector<int> sums(4);
    std::vector<QRgb> line(size_t(std::max(w, h)));
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            // Copied first, because the window still needs old values that the loop has already
            // overwritten in the image.
            for (int k = 0; k < length; ++k)
                line[size_t(k)] = *at(i, k);
            std::fill(sums.begin(), sums.end(), 0);
            const auto pixel = [&](int k) { return k < 0 || k >= length ? QRgb(0) : line[size_t(k)]; };
            for (int k = -radius; k <= radius; ++k) {
                const QRgb c = pixel(k);
                sums[0] += qAlpha(c), sums[1] += qRed(c), sums[2] += qGreen(c), sums[3] += qBlue(c);
            }
            for (int k = 0; k < length; ++k) {
                *at(i, k) = qRgba(sums[1] / span, sums[2] / span, sums[3] / span, sums[0] / span);
                // The window slides by one entering and one leaving pixel, so the cost per pixel
                // does not grow with the radius. With radius 1, the values 0, 90, 0 become 30, 30,
                // 30; beyond the ends counts as clear.
                const QRgb in = pixel(k + radius + 1), out = pixel(k - radius);
                sums[0] += qAlpha(in) - qAlpha(out), sums[1] += qRed(in) - qRed(out);
                sums[2] += qGreen(in) - qGreen(out), sums[3] += qBlue(in) - qBlue(out);
            }
        }
    };
    // Each round blurs rows, then columns. A blur of 16 gives radius 8, so three rounds spread the
    // shape by up to 24 pixels, within the margin of 32.
    for (int round = 0; round < 3; ++round) {
        pass(h, w, [&](int y, int x) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
        pass(w, h, [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
    }
}
