/*
 * Keeps one scene graph node per band and compares each new cut of the sheet with the one last
 * shown, uploading a texture only where pixels or place differ. The bands own their textures and
 * the nodes merely point at them, so a node is deleted or given its new texture before the old one
 * goes.
 */
#include "PictureBands.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>

int PictureBands::show(QSGNode* parent, QQuickWindow* window, const QImage& sheet, const std::vector<QRect>& pixels,
    const QTransform& toItem, QSGTexture::Filtering filtering)
{
    int painted = 0;
    // Never shrinks, so bands beyond a shorter `pixels` still reach the loop and lose their nodes
    // there.
    m_bands.resize(std::max(pixels.size(), m_bands.size()));
    for (size_t i = 0; i < m_bands.size(); ++i) {
        Band& band = m_bands[i];
        const QRect at = i < pixels.size() ? pixels[i] & sheet.rect() : QRect();
        if (at.isEmpty()) {
            delete band.node;
            band = Band {};
            continue;
        }
        const QRectF rect = toItem.mapRect(QRectF(at));
        QImage picture = sheet.copy(at);
        // Compares the pixels themselves, so a redrawn but identical band keeps its texture.
        if (band.node && rect == band.rect && picture == band.picture) {
            if (band.node->filtering() != filtering)
                band.node->setFiltering(filtering);
            continue;
        }
        std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(picture));
        const bool made = !band.node;
        if (made) {
            band.node = window->createImageNode();
            band.node->setOwnsTexture(false);
        }
        band.node->setFiltering(filtering);
        band.node->setTexture(texture.get());
        band.node->setRect(rect);
        // Only a node with its picture may join the tree: the software
        // renderer looks at what it shows as it joins.
        if (made)
            parent->appendChildNode(band.node);
        // Frees the previous texture, which the node no longer uses since setTexture above.
        band.texture = std::move(texture);
        band.picture = std::move(picture);
        band.rect = rect;
        ++painted;
    }
    return painted;
}

void PictureBands::clear()
{
    for (Band& band : m_bands)
        delete band.node;
    m_bands.clear();
}

std::vector<QRect> PictureBands::rowsOf(QSize size)
{
    std::vector<QRect> rows;
    // The last row takes what is left: a height of 150 gives rows of 64, 64 and 22.
    for (int top = 0; top < size.height(); top += kBandPixels)
        rows.emplace_back(0, top, size.width(), std::min(kBandPixels, size.height() - top));
    return rows;
}
