#include "HolidaySnowCrest.h"

#include "PictureBands.h"
#include "SnowCrestGeometry.h"
#include "StyleColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using stylecolors::colorFromHex;
using stylecolors::withAlpha;
namespace crest = snowcrestgeometry;

namespace {

constexpr double kRidgeWidth = 1.2;
constexpr double kShadowDrop = 2.2, kChunkShadowDrop = 1.6;

QRectF around(QPointF centre, double rx, double ry)
{
    return QRectF(centre - QPointF(rx, ry), centre + QPointF(rx, ry));
}

// Where the cap with its shadow and ridge draws, in the item's points.
QRectF capBounds(const crest::Frame& f)
{
    QRectF cap;
    for (size_t i = 0; i < f.top.size(); ++i)
        cap |= QRectF(f.top[i], f.bottom[i] + QPointF(0, kShadowDrop)).normalized();
    return cap.adjusted(-kRidgeWidth, -kRidgeWidth, kRidgeWidth, kRidgeWidth);
}

// Where each piece of the frame draws, in the item's points, before
// antialiasing: the cap, then every small dot.
std::vector<QRectF> pieces(const crest::Frame& f)
{
    std::vector<QRectF> out { capBounds(f) };
    for (const auto* dots : { &f.flakes, &f.glints, &f.puffs })
        for (const auto& dot : *dots)
            out.push_back(around(dot.centre, dot.radius, dot.radius));
    for (const auto& chunk : f.chunks)
        out.push_back(around(chunk.centre, chunk.rx, chunk.ry).adjusted(0, 0, 0, chunk.shadow ? kChunkShadowDrop : 0));
    return out;
}

// The part of `shape` between x0 and x1 (item points), cut along those lines.
QPolygonF between(const QPolygonF& shape, double x0, double x1)
{
    const auto cut = [](const QPolygonF& in, double edge, bool keepRight) {
        QPolygonF out;
        const qsizetype n = in.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = in[i], b = in[(i + 1) % n];
            const bool aIn = keepRight ? a.x() >= edge : a.x() <= edge;
            const bool bIn = keepRight ? b.x() >= edge : b.x() <= edge;
            if (aIn)
                out.append(a);
            if (aIn != bIn)
                out.append(QPointF(edge, a.y() + (edge - a.x()) / (b.x() - a.x()) * (b.y() - a.y())));
        }
        return out;
    };
    return cut(cut(shape, x0, true), x1, false);
}

// Fills a wide, flat shape as strips 32 device pixels wide, cut on whole
// pixels. The raster engine's antialiased fill of a shape hundreds of
// pixels wide outgrows its rasterizer's small pool and goes over the whole
// outline again and again; narrow strips fit, and together cost a fifth.
// Their seams may round a pixel a few levels of 255 apart.
void fillInStrips(QPainter& painter, const QPolygonF& shape, Qt::FillRule rule = Qt::OddEvenFill)
{
    constexpr int kStripPixels = 32;
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform toItem = toDevice.inverted(&invertible);
    if (!invertible || toDevice.type() > QTransform::TxScale) {
        painter.drawPolygon(shape, rule);
        return;
    }
    const QRectF bounds = toDevice.mapRect(shape.boundingRect());
    for (int x = int(std::floor(bounds.left() / kStripPixels)) * kStripPixels; x < bounds.right(); x += kStripPixels) {
        const QPolygonF strip
            = between(shape, toItem.map(QPointF(x, 0)).x(), toItem.map(QPointF(x + kStripPixels, 0)).x());
        if (strip.size() > 2)
            painter.drawPolygon(strip, rule);
    }
}

// The frame, drawn with `painter` in the item's points; pieces wholly
// outside `area` are left out.
void draw(QPainter& painter, const crest::Frame& f, double w, const QRectF& area)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto dot = [&](QPointF centre, double rx, double ry, const QBrush& brush) {
        if (!area.intersects(around(centre, rx + 1, ry + 1)))
            return;
        painter.setBrush(brush);
        painter.drawEllipse(centre, rx, ry);
    };
    for (const auto& flake : f.flakes)
        dot(flake.centre, flake.radius, flake.radius, withAlpha(Qt::white, flake.opacity));

    if (area.intersects(capBounds(f).adjusted(-1, -1, 1, 1))) {
        QPolygonF outline;
        outline.reserve(qsizetype(f.top.size() + f.bottom.size()));
        outline.append(QPolygonF(QList<QPointF>(f.top.begin(), f.top.end())));
        for (auto it = f.bottom.rbegin(); it != f.bottom.rend(); ++it)
            outline.append(*it);
        painter.setBrush(withAlpha(colorFromHex(QStringLiteral("5C331D")), 0.22));
        fillInStrips(painter, outline.translated(0, kShadowDrop));
        const double mid = crest::kSideMargin + w / 2;
        QLinearGradient snow(mid, crest::kTopMargin - 12, mid, crest::kTopMargin + 11);
        snow.setColorAt(0, Qt::white);
        snow.setColorAt(0.54, colorFromHex(QStringLiteral("F6FAFF")));
        snow.setColorAt(0.86, colorFromHex(QStringLiteral("CFE3FF")));
        snow.setColorAt(1, colorFromHex(QStringLiteral("B8D4FA")));
        painter.setBrush(snow);
        fillInStrips(painter, outline);
        const std::vector<QPointF> ridge = crest::ridgeBand(f.top, kRidgeWidth);
        painter.setBrush(withAlpha(Qt::white, 0.95));
        fillInStrips(painter, QPolygonF(QList<QPointF>(ridge.begin(), ridge.end())), Qt::WindingFill);
    }

    for (const auto& glint : f.glints)
        dot(glint.centre, glint.radius, glint.radius, withAlpha(Qt::white, glint.opacity));
    for (const auto& chunk : f.chunks) {
        if (chunk.shadow)
            dot(chunk.centre + QPointF(0, kChunkShadowDrop), chunk.rx, chunk.ry,
                withAlpha(Qt::black, 0.14 * chunk.fade));
        QLinearGradient body(
            chunk.centre.x(), chunk.centre.y() - chunk.ry, chunk.centre.x(), chunk.centre.y() + chunk.ry);
        body.setColorAt(0, withAlpha(Qt::white, 0.96 * chunk.fade));
        body.setColorAt(1, withAlpha(colorFromHex(QStringLiteral("CFE3FF")), 0.9 * chunk.fade));
        dot(chunk.centre, chunk.rx, chunk.ry, body);
    }
    for (const auto& puff : f.puffs)
        dot(puff.centre, puff.radius, puff.radius, withAlpha(Qt::white, puff.opacity));
}

// What a frame's pictures depend on: nothing is drawn again while it stays.
struct Drawn {
    QSizeF size;
    double t = 0, shakeTimestamp = 0;
    bool reduceMotion = false;
    qreal dpr = 0;
    QPointF grid; // where the item's origin falls within a device pixel
    bool oneToOne = false;
    bool operator==(const Drawn&) const = default;
};

// A transform node that moves nothing: the software renderer places a node
// added later by the state it keeps for the node's parent, and it keeps
// that for transform nodes, not for plain ones.
struct Bands : QSGTransformNode {
    Drawn drawn;
    QImage canvas;
    PictureBands bands;
};

} // namespace

HolidaySnowCrest::HolidaySnowCrest(QQuickItem* parent)
    : WinterDecoration(4, parent)
{
}

void HolidaySnowCrest::setTrigger(bool trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    m_shakeTimestamp = frameTime();
    emit triggerChanged();
    update();
}

void HolidaySnowCrest::paint(QPainter* painter) const
{
    const double w = width() - 2 * crest::kSideMargin;
    const double h = height() - crest::kTopMargin - crest::kBottomMargin;
    if (!isShown() || !crest::fits(w, h))
        return;
    painter->save();
    draw(*painter, crest::frame(w, h, frameTime(), m_shakeTimestamp, reduceMotion()), w, boundingRect());
    painter->restore();
}

QSGNode* HolidaySnowCrest::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* bands = static_cast<Bands*>(old);
    const double w = width() - 2 * crest::kSideMargin;
    const double h = height() - crest::kTopMargin - crest::kBottomMargin;
    if (!isShown() || !crest::fits(w, h) || !window()) {
        delete bands;
        return nullptr;
    }
    if (!bands)
        bands = new Bands;

    Drawn now;
    now.size = size();
    now.reduceMotion = reduceMotion();
    if (!now.reduceMotion) {
        now.t = frameTime();
        now.shakeTimestamp = m_shakeTimestamp;
    }
    now.dpr = window()->effectiveDevicePixelRatio();
    bool mapped = false;
    const QTransform toScene = itemTransform(nullptr, &mapped);
    // Drawn 1:1 on the window's pixels unless the button is scaled (held
    // down) or turned; then the renderer resamples the bands as it would
    // any picture.
    now.oneToOne = mapped && toScene.type() <= QTransform::TxTranslate;
    if (now.oneToOne) {
        const QPointF origin(toScene.dx() * now.dpr, toScene.dy() * now.dpr);
        now.grid = QPointF(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y()));
    }
    if (bands->drawn == now)
        return bands;
    bands->drawn = now;

    const crest::Frame f = crest::frame(w, h, now.t, now.shakeTimestamp, now.reduceMotion);
    const qreal dpr = now.dpr;
    // Device pixels counted from the item's top left pixel.
    const QTransform toPixels(dpr, 0, 0, dpr, now.grid.x(), now.grid.y());
    const QRect canvas = toPixels.mapRect(boundingRect()).toAlignedRect();
    std::vector<QRect> drawnAt;
    for (const QRectF& piece : pieces(f))
        drawnAt.push_back(toPixels.mapRect(piece).toAlignedRect().adjusted(-1, -1, 1, 1) & canvas);

    const size_t count = size_t((canvas.bottom() + kBandPixels) / kBandPixels);
    std::vector<QRect> bandPixels(count);
    QRect drawn;
    for (size_t i = 0; i < count; ++i) {
        const QRect rows(canvas.left(), int(i) * kBandPixels, canvas.width(), kBandPixels);
        for (const QRect& r : drawnAt)
            bandPixels[i] |= r & rows;
        drawn |= bandPixels[i];
    }
    // The frame is drawn once, on one canvas kept from frame to frame (its
    // painter's engine with it), and each band is cut from it: the cap may
    // reach into two bands, and each fill has a cost of its own.
    QImage& sheet = bands->canvas;
    if (sheet.size() != canvas.size())
        sheet = QImage(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    if (!drawn.isEmpty()) {
        QPainter painter(&sheet);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(drawn, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRect(drawn);
        painter.setTransform(toPixels);
        draw(painter, f, w, toPixels.inverted().mapRect(QRectF(drawn)));
    }
    // A picture copied 1:1 is left unfiltered: the software renderer then
    // blends it straight instead of sampling it row by row.
    m_paintedBands += bands->bands.show(bands, window(), sheet, bandPixels, toPixels.inverted(),
        now.oneToOne ? QSGTexture::Nearest : QSGTexture::Linear);
    return bands;
}
