#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a picture's own outline (a house, a badge), for the
// software renderer as much as for the GPU: the picture's shape in `color`,
// blurred by `blur` points, drawn once and kept until the picture, the colour,
// the size or the screen's pixel density changes. Placed under the picture
// with its rectangle grown by `margin` on every side; the caller moves it for
// an offset.
class ImageShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged)
    Q_PROPERTY(qreal margin READ margin NOTIFY blurChanged)
public:
    explicit ImageShadow(QQuickItem* parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    // Room the blur needs around the picture.
    qreal margin() const { return 2 * m_blur; }

    void paint(QPainter* painter) override;

    // `image` (premultiplied) blurred in place, about as a Gaussian of
    // standard deviation `blur` / 2.
    static void blurInPlace(QImage& image, qreal blur);

signals:
    void sourceChanged();
    void colorChanged();
    void blurChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QImage render() const;
    void invalidate();

    QUrl m_source;
    QColor m_color = QColor(0, 0, 0, 115);
    qreal m_blur = 8;
    QImage m_cache;
};
