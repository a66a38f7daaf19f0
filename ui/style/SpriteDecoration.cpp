#include "SpriteDecoration.h"

#include "FrameTicker.h"
#include "PictureBands.h"
#include "StyleTime.h"
#include "WinterTheme.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// One sprite: where it is, how faint, which picture.
struct SpriteNode : QSGTransformNode {
    QSGOpacityNode* fade = nullptr;
    QSGImageNode* picture = nullptr;
    int image = -1;
};

// Where a sprite's picture lands and how faint it is drawn.
struct Placed {
    int image;
    QTransform transform;
    double opacity;
    bool operator==(const Placed&) const = default;
};

// The pictures as textures, or as images when the sprites are drawn into one
// picture; they live as long as the node tree. A transform node that moves
// nothing: the software renderer places a node added later by the state it
// keeps for the node's parent, and it keeps that for transform nodes only.
struct Layer : QSGTransformNode {
    std::vector<std::unique_ptr<QSGTexture>> textures;
    std::vector<QImage> images;
    std::vector<QSizeF> sizes; // in points
    // Drawn as one picture: the bands that show it, what it shows, where,
    // and the image it is drawn in.
    PictureBands bands;
    std::vector<Placed> placed;
    QRectF area;
    QPointF grid;
    QImage canvas;
};

// `grid`: where the window's pixel grid lies in the item's coordinates.
QMatrix4x4 placement(const SpriteDecoration::Sprite& s, QSizeF size, QPointF grid = {})
{
    QMatrix4x4 m;
    if (s.rotation == 0 && s.scale == 1) {
        // A picture that only moves lands on whole pixels: it is then copied,
        // not resampled, which on the software renderer is many times
        // cheaper, and a pixel is as fine as a soft dot's move is seen.
        const auto snapped = [](double centre, double extent, double grid) {
            return float(std::round(centre - extent / 2 - grid) + grid + extent / 2);
        };
        m.translate(snapped(s.centre.x(), size.width(), grid.x()), snapped(s.centre.y(), size.height(), grid.y()));
        return m;
    }
    m.translate(float(s.centre.x()), float(s.centre.y()));
    if (s.rotation != 0)
        m.rotate(float(s.rotation), 0, 0, 1);
    if (s.scale != 1)
        m.scale(float(s.scale));
    return m;
}

// Opacity in the steps an 8-bit pixel can show.
double shownOpacity(double opacity) { return std::round(std::clamp(opacity, 0.0, 1.0) * 255) / 255; }

QRectF centredOn(QSizeF size) { return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size); }

// The sprites drawn into one picture on the window's whole pixels; nothing
// is drawn again while every sprite stays as it was.
void drawOnePicture(Layer* layer, const QList<SpriteDecoration::Sprite>& sprites, QPointF grid, QQuickWindow* window)
{
    std::vector<Placed> placed;
    QRectF bounds;
    for (const SpriteDecoration::Sprite& s : sprites) {
        if (s.image < 0 || s.image >= int(layer->images.size()))
            continue;
        const QSizeF size = layer->sizes[size_t(s.image)];
        const QTransform t = placement(s, size, grid).toTransform();
        placed.push_back({ s.image, t, shownOpacity(s.opacity) });
        bounds |= t.mapRect(centredOn(size));
    }
    if (!layer->bands.isEmpty() && placed == layer->placed)
        return;
    layer->placed = placed;
    if (bounds.isEmpty()) {
        layer->bands.clear();
        return;
    }
    const auto down = [](double v, double grid) { return std::floor(v - grid) + grid; };
    const auto up = [](double v, double grid) { return std::ceil(v - grid) + grid; };
    QRectF area(QPointF(down(bounds.left(), grid.x()), down(bounds.top(), grid.y())),
        QPointF(up(bounds.right(), grid.x()), up(bounds.bottom(), grid.y())));
    // The area only grows while the decoration stays in place: each frame
    // repaints the same one rectangle of the window, never an outline of
    // two, which the software renderer would fill row by row through a clip.
    if (!layer->bands.isEmpty() && layer->grid == grid)
        area |= layer->area;
    layer->area = area;
    layer->grid = grid;
    const qreal dpr = window->effectiveDevicePixelRatio();
    const QSize pixels = (area.size() * dpr).toSize().expandedTo(QSize(1, 1));
    if (layer->canvas.size() != pixels) {
        layer->canvas = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer->canvas.setDevicePixelRatio(dpr);
    }
    QImage& image = layer->canvas;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const QTransform toCanvas = QTransform::fromTranslate(-area.left(), -area.top());
        for (const Placed& p : placed) {
            const QRectF target = centredOn(layer->sizes[size_t(p.image)]);
            const QImage& picture = layer->images[size_t(p.image)];
            const QTransform t = p.transform * toCanvas;
            painter.setOpacity(p.opacity);
            if (t.type() <= QTransform::TxTranslate) {
                // Copied to whole pixels, not resampled: without smoothing
                // asked for, the raster engine blends it straight.
                const QPointF at = t.map(target.topLeft());
                painter.drawImage(QPointF(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr), picture);
                continue;
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(t);
            painter.drawImage(target, picture);
            painter.resetTransform();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    }
    // On whole pixels and never scaled: unfiltered, the software renderer
    // copies it straight instead of sampling it row by row.
    layer->bands.show(layer, window, image, PictureBands::rowsOf(image.size()),
        QTransform(1 / dpr, 0, 0, 1 / dpr, area.left(), area.top()), QSGTexture::Nearest);
}

} // namespace

SpriteDecoration::SpriteDecoration(int framesPerSecond, bool winterOnly, QQuickItem* parent)
    : QQuickItem(parent)
    , m_winterOnly(winterOnly)
    , m_pacer(new FramePacer(this, framesPerSecond, [this] { return isShown(); }))
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(m_pacer, &FramePacer::reduceMotionChanged, this, &SpriteDecoration::reduceMotionChanged);
    connect(m_pacer, &FramePacer::shownChanged, this, &SpriteDecoration::shownChanged);
    if (winterOnly)
        connect(&WinterTheme::shared(), &WinterTheme::activeChanged, m_pacer, &FramePacer::refresh);
    m_pacer->refresh();
}

bool SpriteDecoration::reduceMotion() const { return m_pacer->reduceMotion(); }

void SpriteDecoration::setReduceMotion(bool reduceMotion) { m_pacer->setReduceMotion(reduceMotion); }

bool SpriteDecoration::isShown() const { return !m_winterOnly || WinterTheme::shared().isActive(); }

bool SpriteDecoration::isAnimating() const { return m_pacer->isAnimating(); }

void SpriteDecoration::setDrawnAsOnePicture(bool onePicture)
{
    if (onePicture == m_onePicture)
        return;
    m_onePicture = onePicture;
    invalidatePictures();
    emit drawnAsOnePictureChanged();
}

void SpriteDecoration::invalidatePictures()
{
    m_picturesChanged = true;
    update();
}

QImage SpriteDecoration::canvas(QSizeF size, qreal dpr)
{
    QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

void SpriteDecoration::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        invalidatePictures();
}

void SpriteDecoration::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        m_picturesChanged = true;
        m_pacer->refresh();
    } else if (change == ItemVisibleHasChanged) {
        m_pacer->refresh();
    } else if (change == ItemDevicePixelRatioHasChanged) {
        invalidatePictures();
    }
}

QSGNode* SpriteDecoration::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* layer = static_cast<Layer*>(old);
    if (!isShown() || width() <= 0 || height() <= 0 || !window()) {
        delete layer;
        return nullptr;
    }
    if (layer && m_picturesChanged) {
        // The node tree is made anew: one picture and sprite nodes never mix.
        delete layer;
        layer = nullptr;
    }
    if (!layer) {
        layer = new Layer;
        m_picturesChanged = false;
        const qreal dpr = window()->effectiveDevicePixelRatio();
        for (const QImage& image : pictures(dpr)) {
            if (m_onePicture)
                layer->images.push_back(image);
            else
                layer->textures.emplace_back(window()->createTextureFromImage(image));
            layer->sizes.push_back(QSizeF(image.size()) / image.devicePixelRatio());
        }
    }

    QList<Sprite> sprites;
    if (!layer->sizes.empty())
        frame(styletime::referenceSeconds(), sprites);
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF grid(std::round(origin.x()) - origin.x(), std::round(origin.y()) - origin.y());
    if (m_onePicture) {
        drawOnePicture(layer, sprites, grid, window());
        return layer;
    }
    while (layer->childCount() > int(sprites.size()))
        delete layer->lastChild();
    while (layer->childCount() < int(sprites.size())) {
        auto* node = new SpriteNode;
        node->fade = new QSGOpacityNode;
        node->picture = window()->createImageNode();
        node->picture->setFiltering(QSGTexture::Linear);
        node->picture->setOwnsTexture(false);
        node->fade->appendChildNode(node->picture);
        node->appendChildNode(node->fade);
        layer->appendChildNode(node);
    }
    auto* node = static_cast<SpriteNode*>(layer->firstChild());
    for (const Sprite& s : sprites) {
        const int image = std::clamp(s.image, 0, int(layer->sizes.size()) - 1);
        if (image != node->image && image >= 0) {
            node->image = image;
            const QSizeF size = layer->sizes[size_t(image)];
            node->picture->setTexture(layer->textures[size_t(image)].get());
            node->picture->setRect(centredOn(size));
        }
        const QMatrix4x4 m = placement(s, layer->sizes[size_t(node->image)], grid);
        if (m != node->matrix())
            node->setMatrix(m);
        const double opacity = image >= 0 ? shownOpacity(s.opacity) : 0;
        if (opacity != node->fade->opacity())
            node->fade->setOpacity(opacity);
        node = static_cast<SpriteNode*>(node->nextSibling());
    }
    return layer;
}

void SpriteDecoration::paint(QPainter* painter)
{
    if (!isShown() || width() <= 0 || height() <= 0)
        return;
    const QList<QImage> images = pictures(1);
    QList<Sprite> sprites;
    frame(styletime::referenceSeconds(), sprites);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Sprite& s : sprites) {
        if (s.image < 0 || s.image >= images.size())
            continue;
        const QImage& image = images[s.image];
        const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        painter->save();
        painter->setTransform(placement(s, size).toTransform(), true);
        painter->setOpacity(shownOpacity(s.opacity));
        painter->drawImage(centredOn(size), image);
        painter->restore();
    }
    painter->restore();
}
