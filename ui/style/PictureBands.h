#pragma once

#include <QImage>
#include <QRect>
#include <QSGTexture>
#include <QTransform>

#include <memory>
#include <vector>

class QQuickWindow;
class QSGImageNode;
class QSGNode;

// A decoration's picture shown as bands of at most kBandPixels device rows,
// a node each. The software renderer repaints, under and over a node, all
// that its changed picture covers: a band whose pixels stayed as they were
// is left alone, so a frame repaints only the rows that changed. And the
// raster engine hands a blend of more rows than that to its threads, whose
// hand-offs cost more than the blend.
class PictureBands {
public:
    static constexpr int kBandPixels = 64;

    // Shows `pixels[i]` of `sheet` as band i, under `parent` (no node where
    // the rectangle is empty), placed by `toItem` from the sheet's pixels to
    // the item's points. Returns how many bands got a new picture.
    int show(QSGNode* parent, QQuickWindow* window, const QImage& sheet, const std::vector<QRect>& pixels,
        const QTransform& toItem, QSGTexture::Filtering filtering);

    // Takes every band's node out of the tree.
    void clear();
    // Nothing shown since it was made or cleared.
    bool isEmpty() const { return m_bands.empty(); }

    // Full-width rows of at most kBandPixels in a sheet of `size`.
    static std::vector<QRect> rowsOf(QSize size);

private:
    struct Band {
        QSGImageNode* node = nullptr;
        std::unique_ptr<QSGTexture> texture;
        QImage picture;
        QRectF rect;
    };
    std::vector<Band> m_bands;
};
