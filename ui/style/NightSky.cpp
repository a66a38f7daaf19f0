#include "NightSky.h"

#include "FrameTicker.h"
#include "HolidaySnowfall.h"
#include "NightSkyStars.h"
#include "SnowShelter.h"
#include "StillSky.h"
#include "StyleTime.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// While it snows the flakes set the pace; the stars alone twinkle slowly.
constexpr int kSnowFramesPerSecond = FrameTicker::kFramesPerSecond;
constexpr int kStarFramesPerSecond = 2;

} // namespace

NightSky::NightSky(QQuickItem* parent)
    : QQuickItem(parent)
    , m_pacer(new FramePacer(this, kStarFramesPerSecond, [] { return true; }))
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(m_pacer, &FramePacer::reduceMotionChanged, this, [this] {
        emit reduceMotionChanged();
        update();
    });
    m_pacer->refresh();
}

void NightSky::setWinter(qreal winter)
{
    winter = std::clamp<qreal>(winter, 0, 1);
    if (qFuzzyCompare(winter + 1, m_winter + 1))
        return;
    const bool snowing = winter > 0;
    m_winter = winter;
    m_pacer->setFramesPerSecond(snowing ? kSnowFramesPerSecond : kStarFramesPerSecond);
    emit winterChanged();
    invalidate();
}

bool NightSky::reduceMotion() const { return m_pacer->reduceMotion(); }

void NightSky::setReduceMotion(bool reduceMotion) { m_pacer->setReduceMotion(reduceMotion); }

bool NightSky::isAnimating() const { return m_pacer->isAnimating(); }

void NightSky::invalidate()
{
    m_invalid = true;
    update();
}

void NightSky::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        invalidate();
}

void NightSky::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        m_invalid = true;
        m_pacer->refresh();
        disconnect(m_frameHook);
        if (value.window)
            m_frameHook = connect(value.window, &QQuickWindow::afterAnimating, this, &NightSky::followShelters);
    } else if (change == ItemVisibleHasChanged) {
        m_pacer->refresh();
    } else if (change == ItemDevicePixelRatioHasChanged) {
        invalidate();
    }
}

void NightSky::followShelters()
{
    // A surface moved, appeared or left: with reduce motion nothing else
    // would draw the snow again for a minute.
    if (m_winter > 0 && isVisible() && SnowShelter::coveredIn(this) != m_drawnShelter)
        update();
}

void NightSky::place(double t, QSizeF size, std::vector<Placed>& out) const
{
    QList<SpriteDecoration::Sprite> stars, snow;
    // The stars change twice a second however often the snow is drawn.
    NightSkyStars::starSprites(
        std::floor(t * kStarFramesPerSecond) / kStarFramesPerSecond, size, reduceMotion(), stars);
    if (m_winter > 0)
        HolidaySnowfall::snowSprites(t, size, reduceMotion(), m_drawnShelter, snow);
    out.clear();
    out.reserve(size_t(stars.size() + snow.size()));
    const auto lay = [&](const SpriteDecoration::Sprite& s, int picture, double fade) {
        Placed p;
        const int alpha = int(std::lround(std::clamp(s.opacity * fade, 0.0, 1.0) * 255));
        if (picture >= 0 && picture < m_pictures.size() && alpha > 0) {
            const QImage& image = m_pictures[picture];
            // Whole points, as a moving sprite is laid (a copy, not a
            // resample), then the device's pixels.
            const QSizeF extent = QSizeF(image.size()) / m_dpr;
            const QPointF corner(
                std::round(s.centre.x() - extent.width() / 2), std::round(s.centre.y() - extent.height() / 2));
            p.picture = picture;
            p.rect = QRect(
                QPoint(int(std::lround(corner.x() * m_dpr)), int(std::lround(corner.y() * m_dpr))), image.size());
            p.alpha = alpha;
        }
        out.push_back(p);
    };
    for (const auto& s : stars)
        lay(s, s.image, 1);
    for (const auto& s : snow)
        lay(s, m_snowBase + s.image, m_winter);
}

namespace {

// Each channel of a premultiplied pixel times a / 255, rounded as the
// raster engine rounds, so a tile is the same to the bit as the sky, stars,
// snow and glow drawn one over the other by a painter.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Each pixel of `to` (in `out`) becomes `over` (premultiplied, from
// `overAt`) blended at `opacity` of 0 to 256 over `under` (from `underAt`),
// as the raster engine blends a picture drawn at that opacity.
void blend(const QImage& over, QPoint overAt, const QImage& under, QPoint underAt, QImage& out, QRect to, int opacity)
{
    const int constAlpha = (opacity * 255) >> 8;
    // Rows found from one pointer: a row asked of a picture once shown as a
    // texture runs its cache hooks every time.
    uchar* const outBits = out.bits();
    const uchar* const underBits = under.constBits();
    for (int y = 0; y < to.height(); ++y) {
        const auto* s = reinterpret_cast<const quint32*>(over.constScanLine(overAt.y() + y)) + overAt.x();
        const auto* u
            = reinterpret_cast<const quint32*>(underBits + (underAt.y() + y) * under.bytesPerLine()) + underAt.x();
        auto* d = reinterpret_cast<quint32*>(outBits + (to.top() + y) * out.bytesPerLine()) + to.left();
        for (int x = 0; x < to.width(); ++x) {
            quint32 pixel = s[x];
            if (opacity != 256)
                pixel = byteMul(pixel, quint32(constAlpha));
            const quint32 alpha = pixel >> 24;
            if (alpha == 255)
                d[x] = pixel;
            else if (pixel != 0)
                d[x] = pixel + byteMul(u[x], 255 - alpha);
            else
                d[x] = u[x];
        }
    }
}

// `area` of `from` to `at` in `to`.
void copy(const QImage& from, QRect area, QImage& to, QPoint at = {})
{
    uchar* const bits = to.bits() + at.y() * to.bytesPerLine() + at.x() * 4;
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(bits + y * to.bytesPerLine(), from.constScanLine(area.top() + y) + area.left() * 4,
            size_t(area.width()) * 4);
}

} // namespace

QImage NightSky::paintArea(int index, QRect area, const std::vector<const Placed*>& over)
{
    const QPoint origin = area.topLeft();
    QRect covered[64];
    int coveredCount = 0;
    QRect reach;
    for (const Placed* p : over) {
        const QRect to = p->rect.intersected(area);
        reach |= to;
        if (coveredCount < 64)
            covered[coveredCount] = to.translated(-origin);
        ++coveredCount;
    }
    // The stars and the snow over the still sky. With a glow, they are laid
    // on the still sky where they are, then the glow over them there, and
    // elsewhere the tile is the still sky the glow was laid over once.
    const bool glow = !m_glowPicture.isNull();
    const QImage& bare = m_bareTiles[size_t(index)];
    if (coveredCount == 0)
        return bare;
    if (coveredCount > 64) {
        coveredCount = 1;
        covered[0] = reach.translated(-origin);
    }
    // Painted in whichever of the tile's two pictures the shown texture does
    // not hold: a frame then allocates nothing, and only what was drawn
    // over that picture two frames ago is put back to the bare tile.
    auto& pictures = m_tilePictures[size_t(index)];
    TilePicture& picture = pictures[0].image.isNull() || pictures[0].image.isDetached() ? pictures[0] : pictures[1];
    QImage& tile = picture.image;
    if (tile.size() != bare.size() || !tile.isDetached()) {
        tile = QImage(bare.size(), QImage::Format_RGB32);
        copy(bare, bare.rect(), tile);
    } else {
        for (const QRect& r : picture.drawnOver)
            copy(bare, r, tile, r.topLeft());
    }
    picture.drawnOver.assign(covered, covered + coveredCount);
    QImage& under = glow ? m_scratch : tile;
    const QRect underArea = glow ? reach : area;
    if (glow) {
        for (int i = 0; i < coveredCount; ++i)
            copy(m_still, covered[i].translated(origin), m_scratch,
                covered[i].translated(origin - reach.topLeft()).topLeft());
    }
    const QPoint underOrigin = underArea.topLeft();
    for (const Placed* p : over) {
        const QRect to = p->rect.intersected(area);
        // The opacity a painter would blend at: the nearest 256th.
        const int opacity = int(std::lround(p->alpha * 256 / 255.0));
        const QRect at = to.translated(-underOrigin);
        blend(m_pictures[p->picture], to.topLeft() - p->rect.topLeft(), under, at.topLeft(), under, at, opacity);
    }
    if (glow) {
        for (int i = 0; i < coveredCount; ++i) {
            const QRect& r = covered[i];
            blend(m_glowPicture, r.topLeft() + origin, m_scratch, r.topLeft() + origin - underOrigin, tile, r, 256);
        }
    }
    return tile;
}

QSGNode* NightSky::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (width() <= 0 || height() <= 0 || !window()) {
        delete old;
        m_drawn.clear();
        return nullptr;
    }
    QSGNode* root = old;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize pixels = (size() * dpr).toSize().expandedTo(QSize(1, 1));
    const int columns = (pixels.width() + kTile - 1) / kTile, rows = (pixels.height() + kTile - 1) / kTile;
    if (!root || m_invalid || dpr != m_dpr || pixels != m_pixels) {
        if (dpr != m_dpr || m_pictures.isEmpty()) {
            m_pictures = NightSkyStars::starPictures(dpr);
            m_snowBase = int(m_pictures.size());
            m_pictures += HolidaySnowfall::snowPictures(dpr);
            for (QImage& picture : m_pictures)
                picture.setDevicePixelRatio(1);
        }
        m_dpr = dpr;
        m_pixels = pixels;
        m_still = QImage(pixels, QImage::Format_RGB32);
        m_still.setDevicePixelRatio(dpr);
        {
            QPainter painter(&m_still);
            StillSky::draw(&painter, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), m_winter);
        }
        m_still.setDevicePixelRatio(1);
        m_glowPicture = QImage();
        if (m_glow.radius > 0) {
            m_glowPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_glowPicture.fill(Qt::transparent);
            m_glowPicture.setDevicePixelRatio(dpr);
            QPainter painter(&m_glowPicture);
            m_glow.paint(&painter, QRectF(QPointF(0, 0), QSizeF(pixels) / dpr));
            painter.end();
            m_glowPicture.setDevicePixelRatio(1);
        }
        // What a tile shows without a star or a flake, each in one piece.
        QImage bare = m_still;
        if (!m_glowPicture.isNull()) {
            bare = QImage(pixels, QImage::Format_RGB32);
            blend(m_glowPicture, QPoint(0, 0), m_still, QPoint(0, 0), bare, bare.rect(), 256);
        }
        m_bareTiles.clear();
        m_tilePictures.assign(size_t(columns * rows), {});
        for (int i = 0; i < columns * rows; ++i)
            m_bareTiles.push_back(
                bare.copy(QRect(QPoint((i % columns) * kTile, (i / columns) * kTile), QSize(kTile, kTile))
                              .intersected(bare.rect())));
        if (!root || root->childCount() != columns * rows) {
            delete root;
            root = new QSGNode;
            for (int i = 0; i < columns * rows; ++i) {
                QSGImageNode* tile = window()->createImageNode();
                tile->setOwnsTexture(true);
                tile->setFiltering(QSGTexture::Nearest);
                root->appendChildNode(tile);
            }
        }
        m_scratch = QImage(kTile, kTile, QImage::Format_RGB32);
        m_drawn.clear();
        m_invalid = false;
    }

    std::vector<Placed> placed;
    m_drawnShelter = m_winter > 0 ? SnowShelter::coveredIn(this) : QRegion();
    place(styletime::referenceSeconds(), size(), placed);

    std::vector<char> dirty(size_t(columns * rows), m_drawn.size() != placed.size() || m_drawn.empty());
    const auto forEachTile = [&](const QRect& r, const auto& use) {
        const QRect cells(QPoint(std::max(0, r.left() / kTile), std::max(0, r.top() / kTile)),
            QPoint(std::min(columns - 1, r.right() / kTile), std::min(rows - 1, r.bottom() / kTile)));
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x)
                use(y * columns + x);
    };
    const auto touch = [&](const QRect& r) { forEachTile(r, [&](int i) { dirty[size_t(i)] = 1; }); };
    if (m_drawn.size() == placed.size()) {
        for (size_t i = 0; i < placed.size(); ++i) {
            if (placed[i] == m_drawn[i])
                continue;
            if (m_drawn[i].picture >= 0)
                touch(m_drawn[i].rect);
            if (placed[i].picture >= 0)
                touch(placed[i].rect);
        }
    }

    // The pictures over each tile to paint, in the order they are laid: a
    // tile looks at its own few, not at every star and flake of the sky.
    std::vector<std::pair<int, const Placed*>> laid;
    for (const Placed& p : placed) {
        if (p.picture >= 0) {
            forEachTile(p.rect, [&](int i) {
                if (dirty[size_t(i)])
                    laid.emplace_back(i, &p);
            });
        }
    }
    std::stable_sort(laid.begin(), laid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto next = laid.cbegin();
    std::vector<const Placed*> over;
    auto* node = static_cast<QSGImageNode*>(root->firstChild());
    for (int i = 0; i < columns * rows; ++i, node = static_cast<QSGImageNode*>(node->nextSibling())) {
        if (!dirty[size_t(i)])
            continue;
        over.clear();
        for (; next != laid.cend() && next->first == i; ++next)
            over.push_back(next->second);
        const QRect area = QRect(QPoint((i % columns) * kTile, (i / columns) * kTile), QSize(kTile, kTile))
                               .intersected(QRect(QPoint(0, 0), pixels));
        node->setTexture(window()->createTextureFromImage(paintArea(i, area, over)));
        const QRectF rect(QPointF(area.topLeft()) / dpr, QSizeF(area.size()) / dpr);
        if (node->rect() != rect) {
            node->setRect(rect);
            node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(area.size())));
        }
        ++m_paintedTiles;
    }
    m_drawn = std::move(placed);
    return root;
}
