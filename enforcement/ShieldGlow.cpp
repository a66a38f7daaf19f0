/*
 * Paints a still radial glow once into an image and shows it as a column of bands that borrow one
 * texture. Each setter goes through change(), which marks the look stale and asks for a frame;
 * updatePaintNode() then rebuilds the bands from picture(). Pictures sit in a process-wide list
 * keyed by what shapes them, so items of equal look and size reuse one image.
 */
#include "ShieldGlow.h"

#include <QDataStream>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

#include <algorithm>
#include <memory>
#include <vector>

namespace enforcement {

namespace {

    // The pictures shown now, by what they show. A picture goes once no
    // shield holds it any more (its image is no longer shared).
    struct Kept {
        QByteArray look;
        QImage picture;
    };
    std::vector<Kept>& kept()
    {
        static std::vector<Kept> pictures;
        return pictures;
    }

    // Rows of the picture shown by one node each. A frame that repaints two
    // areas far apart (the garland, the cabin glow) then meets each band in
    // one rectangle, which the software renderer copies straight; a node met
    // in two is blended row by row through a clip and handed to threads.
    constexpr int kBandPixels = 64;

    struct Bands : QSGNode {
        std::unique_ptr<QSGTexture> texture;
        QSize pixels;
    };

} // namespace

ShieldGlow::ShieldGlow(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
}

void ShieldGlow::registerType()
{
    static const bool registered = [] {
        qmlRegisterType<ShieldGlow>("Quorvanel.Shield", 1, 0, "ShieldGlow");
        return true;
    }();
    Q_UNUSED(registered);
}

// Equal values stop here and cost no repaint. The flag is needed beside update(): without it
// updatePaintNode() would return the old bands.
template <typename T> void ShieldGlow::change(T& field, const T& value)
{
    if (value == field)
        return;
    field = value;
    m_changed = true;
    update();
    emit lookChanged();
}

void ShieldGlow::setBase(const QColor& colour) { change(m_base, colour); }

void ShieldGlow::setInk(const QColor& colour) { change(m_ink, colour); }

void ShieldGlow::setInkOpacity(qreal opacity) { change(m_inkOpacity, opacity); }

void ShieldGlow::setRadius(qreal radius) { change(m_radius, radius); }

void ShieldGlow::setFocalRadius(qreal radius) { change(m_focalRadius, radius); }

QVariantList ShieldGlow::stops() const
{
    QVariantList out;
    for (const auto& [position, colour] : m_stops)
        out << QVariantMap { { QStringLiteral("position"), position }, { QStringLiteral("color"), colour } };
    return out;
}

// Positions are clamped to 0..1 and sorted before the comparison, so 1.2 then 0.3 is stored, and
// read back by stops(), as 0.3 then 1. A missing position reads as 0.
void ShieldGlow::setStops(const QVariantList& stops)
{
    QGradientStops read;
    for (const QVariant& stop : stops) {
        const QVariantMap fields = stop.toMap();
        read.append({ std::clamp(fields.value(QStringLiteral("position")).toDouble(), 0.0, 1.0),
            fields.value(QStringLiteral("color")).value<QColor>() });
    }
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    change(m_stops, read);
}

QImage ShieldGlow::picture(QSize pixels, qreal dpr) const
{
    // Each input of the painting below must go into this key; one left out would let two different
    // looks share a picture.
    QByteArray look;
    {
        QDataStream out(&look, QIODevice::WriteOnly);
        out << pixels << dpr << m_base << m_ink << m_inkOpacity << m_radius << m_focalRadius << m_stops;
    }
    auto& pictures = kept();
    for (const Kept& k : pictures) {
        if (k.look == look)
            return k.picture;
    }
    const bool opaque = m_base.alpha() == 255;
    QImage image(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QRectF area(QPointF(0, 0), QSizeF(pixels) / dpr);
    QPainter painter(&image);
    // A new QImage holds undefined pixels, so the base has to replace them; blending a translucent
    // base would let them show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, m_base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(m_inkOpacity);
    painter.fillRect(area, m_ink);
    painter.setOpacity(1);
    if (m_radius > 0 && !m_stops.isEmpty()) {
        const QPointF centre = area.center();
        QRadialGradient glow(centre, m_radius, centre, m_focalRadius);
        glow.setStops(m_stops);
        painter.fillRect(area, glow);
    }
    // Copying a QImage while a painter is active on it copies the pixels. Ending first lets the
    // list and the caller share one buffer, which the later isDetached() test relies on.
    painter.end();
    pictures.push_back({ look, image });
    return image;
}

void ShieldGlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone needs no new picture. The flag also covers a resize that rounds to the same
    // pixels, such as 100 to 100.3 points at ratio 1, where the band rectangles still change.
    if (newGeometry.size() != oldGeometry.size()) {
        m_changed = true;
        update();
    }
}

QSGNode* ShieldGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* bands = static_cast<Bands*>(old);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels = (size() * dpr).toSize();
    if (!window() || pixels.isEmpty()) {
        delete bands;
        return nullptr;
    }
    if (!bands) {
        bands = new Bands;
        m_changed = true;
    }
    // The size test also catches a new device pixel ratio, which changes the pixels without a call
    // to geometryChange().
    if (!m_changed && bands->pixels == pixels)
        return bands;
    m_changed = false;
    // The old bands point at the texture that reset() frees, so they go first. Deleting a node
    // unlinks it from its parent, which ends the loop.
    while (QSGNode* band = bands->firstChild())
        delete band;
    bands->texture.reset(window()->createTextureFromImage(picture(pixels, dpr)));
    bands->pixels = pixels;
    // A texture that made a copy of its own leaves the picture to no one.
    std::erase_if(kept(), [](const Kept& k) { return k.picture.isDetached(); });
    // A height of 150 pixels gives bands of 64, 64 and 22 rows.
    for (int top = 0; top < pixels.height(); top += kBandPixels) {
        const int rows = std::min(kBandPixels, pixels.height() - top);
        QSGImageNode* band = window()->createImageNode();
        // The texture belongs to the parent node; a band that owned it would free it under the
        // others.
        band->setOwnsTexture(false);
        band->setTexture(bands->texture.get());
        // The source counts pixels, the target points: at ratio 2 a full band from row 64 is drawn
        // at 32 points, 32 high.
        band->setSourceRect(QRectF(0, top, pixels.width(), rows));
        band->setRect(QRectF(0, top / dpr, width(), rows / dpr));
        bands->appendChildNode(band);
    }
    return bands;
}

} // namespace enforcement
