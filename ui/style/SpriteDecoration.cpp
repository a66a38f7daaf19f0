#include "SpriteDecoration.h"

#include "FrameTicker.h"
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

// The pictures as textures; they live as long as the node tree.
struct Layer : QSGNode {
    std::vector<std::unique_ptr<QSGTexture>> textures;
    std::vector<QSizeF> sizes; // in points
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
    if (!layer) {
        layer = new Layer;
        m_picturesChanged = true;
    }
    if (m_picturesChanged) {
        m_picturesChanged = false;
        const qreal dpr = window()->effectiveDevicePixelRatio();
        layer->textures.clear();
        layer->sizes.clear();
        for (const QImage& image : pictures(dpr)) {
            layer->textures.emplace_back(window()->createTextureFromImage(image));
            layer->sizes.push_back(QSizeF(image.size()) / image.devicePixelRatio());
        }
        for (QSGNode* n = layer->firstChild(); n; n = n->nextSibling())
            static_cast<SpriteNode*>(n)->image = -1;
    }

    QList<Sprite> sprites;
    if (!layer->textures.empty())
        frame(styletime::referenceSeconds(), sprites);
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF grid(std::round(origin.x()) - origin.x(), std::round(origin.y()) - origin.y());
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
        const int image = std::clamp(s.image, 0, int(layer->textures.size()) - 1);
        if (image != node->image && image >= 0) {
            node->image = image;
            const QSizeF size = layer->sizes[size_t(image)];
            node->picture->setTexture(layer->textures[size_t(image)].get());
            node->picture->setRect(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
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
        painter->drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), image);
        painter->restore();
    }
    painter->restore();
}
