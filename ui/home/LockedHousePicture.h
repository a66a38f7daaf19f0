#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A house picture drawn locked (blurred, partly grey, dimmed) on the CPU, so
// it looks the same with the GPU and with the software renderer. The picture
// is made again only when its name, size or look changes.
class LockedHousePicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(bool locked READ isLocked WRITE setLocked NOTIFY changed)
    // Blur radius in points; grey 0 keeps the colours, 1 is fully grey; dim
    // is the picture's own opacity while locked.
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal grey READ grey WRITE setGrey NOTIFY changed)
    Q_PROPERTY(qreal dim READ dim WRITE setDim NOTIFY changed)
    // A round fade around the middle, in points: whole up to `fadeFrom`,
    // gone at `fadeTo`; none while `fadeTo` is 0.
    Q_PROPERTY(qreal fadeFrom READ fadeFrom WRITE setFadeFrom NOTIFY changed)
    Q_PROPERTY(qreal fadeTo READ fadeTo WRITE setFadeTo NOTIFY changed)
public:
    explicit LockedHousePicture(QQuickItem* parent = nullptr);

    QString source() const { return m_source; }
    void setSource(const QString& source);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal grey() const { return m_grey; }
    void setGrey(qreal grey);
    qreal dim() const { return m_dim; }
    void setDim(qreal dim);
    qreal fadeFrom() const { return m_fadeFrom; }
    void setFadeFrom(qreal radius);
    qreal fadeTo() const { return m_fadeTo; }
    void setFadeTo(qreal radius);

    void paint(QPainter* painter) override;

    // The look applied to a premultiplied picture: a Gaussian-like blur of
    // `sigma` pixels (three box passes), `grey` of the way to its own
    // luminance, then every channel times `dim`.
    static QImage lockedLook(const QImage& picture, qreal sigma, qreal grey, qreal dim);

signals:
    void changed();

private:
    template <typename T> void assign(T& member, const T& value);

    QString m_source;
    bool m_locked = false;
    qreal m_blur = 0;
    qreal m_grey = 0;
    qreal m_dim = 1;
    qreal m_fadeFrom = 0;
    qreal m_fadeTo = 0;
    QImage m_cache;
    QString m_cacheKey;
};
