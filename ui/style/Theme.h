#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What every view reads for its look: the global colours, the palette of the
// chosen theme, radii, type and the reduce-motion setting. Views never write
// colour literals; they ask here.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor navy READ navy CONSTANT)
    Q_PROPERTY(QColor peach READ peach CONSTANT)
    Q_PROPERTY(QColor copper READ copper CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)

    Q_PROPERTY(QColor bgPrimary READ bgPrimary NOTIFY paletteChanged)
    Q_PROPERTY(QColor bgSecondary READ bgSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor bgTertiary READ bgTertiary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY paletteChanged)
    Q_PROPERTY(QColor paletteAccent READ paletteAccent NOTIFY paletteChanged)
    Q_PROPERTY(QColor success READ success NOTIFY paletteChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY paletteChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)

    // Corner radii the screens share.
    Q_PROPERTY(qreal radiusCard MEMBER m_radiusCard CONSTANT)
    Q_PROPERTY(qreal radiusButton MEMBER m_radiusButton CONSTANT)
    Q_PROPERTY(qreal radiusChip MEMBER m_radiusChip CONSTANT)
    Q_PROPERTY(qreal radiusSheet MEMBER m_radiusSheet CONSTANT)

    // The keyboard focus ring every control draws outside its edge: a light
    // line that stands out on the night sky and on the accent fills alike.
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    Q_PROPERTY(qreal focusRingWidth MEMBER m_focusRingWidth CONSTANT)
    Q_PROPERTY(qreal focusRingGap MEMBER m_focusRingGap CONSTANT)

    // Colours the screens name again and again, so each is said once here.
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    Q_PROPERTY(QColor midnight READ midnight CONSTANT)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    Q_PROPERTY(QColor mint READ mint CONSTANT)
    // Words on a white button, and the shadows under the glass.
    Q_PROPERTY(QColor black READ black CONSTANT)
    // White text on the night sky and its glass. Anything a person must read
    // stays at or above `textOnSkyMuted`: 0.55 white is the least that keeps
    // 4.5:1 against a glass card over the darkest sky; fainter white is for
    // decoration only.
    Q_PROPERTY(QColor textOnSky READ textOnSky CONSTANT)
    Q_PROPERTY(QColor textOnSkySecondary READ textOnSkySecondary CONSTANT)
    Q_PROPERTY(QColor textOnSkyMuted READ textOnSkyMuted CONSTANT)
    // The white washes glass draws with: a resting fill, a raised or hovered
    // fill, and the hairline stroke at an edge.
    Q_PROPERTY(QColor glassFill READ glassFill CONSTANT)
    Q_PROPERTY(QColor glassFillRaised READ glassFillRaised CONSTANT)
    Q_PROPERTY(QColor glassStroke READ glassStroke CONSTANT)
    // The dim behind a sheet.
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    // The lifted navy of a picker, chip or button resting on glass.
    Q_PROPERTY(QColor midnightRaised READ midnightRaised CONSTANT)

    // The type scale, in pixels.
    Q_PROPERTY(qreal fontMicro MEMBER m_fontMicro CONSTANT)
    Q_PROPERTY(qreal fontCaption MEMBER m_fontCaption CONSTANT)
    Q_PROPERTY(qreal fontFootnote MEMBER m_fontFootnote CONSTANT)
    Q_PROPERTY(qreal fontBody MEMBER m_fontBody CONSTANT)
    Q_PROPERTY(qreal fontCallout MEMBER m_fontCallout CONSTANT)
    Q_PROPERTY(qreal fontSubhead MEMBER m_fontSubhead CONSTANT)
    Q_PROPERTY(qreal fontHeadline MEMBER m_fontHeadline CONSTANT)
    Q_PROPERTY(qreal fontTitle3 MEMBER m_fontTitle3 CONSTANT)
    Q_PROPERTY(qreal fontTitle2 MEMBER m_fontTitle2 CONSTANT)
    Q_PROPERTY(qreal fontTitle1 MEMBER m_fontTitle1 CONSTANT)
    Q_PROPERTY(qreal fontLargeTitle MEMBER m_fontLargeTitle CONSTANT)
    // Off the scale: the all-caps badge, a window's name, a lock screen's
    // title and the streak's big numbers.
    Q_PROPERTY(qreal fontBadge MEMBER m_fontBadge CONSTANT)
    Q_PROPERTY(qreal fontHeading MEMBER m_fontHeading CONSTANT)
    Q_PROPERTY(qreal fontHero MEMBER m_fontHero CONSTANT)
    Q_PROPERTY(qreal fontNumeral MEMBER m_fontNumeral CONSTANT)
    Q_PROPERTY(qreal fontNumeralLarge MEMBER m_fontNumeralLarge CONSTANT)

    // The small radii below the card/button/chip/sheet ones: ticks, badges,
    // rows inside a card.
    Q_PROPERTY(qreal radiusTiny MEMBER m_radiusTiny CONSTANT)
    Q_PROPERTY(qreal radiusSmall MEMBER m_radiusSmall CONSTANT)
    Q_PROPERTY(qreal radiusRow MEMBER m_radiusRow CONSTANT)
    Q_PROPERTY(qreal radiusPanel MEMBER m_radiusPanel CONSTANT)
    Q_PROPERTY(qreal radiusLarge MEMBER m_radiusLarge CONSTANT)
    // A dialog or popover on the sky, and the large glass card of a lock or
    // sign-in screen.
    Q_PROPERTY(qreal radiusDialog MEMBER m_radiusDialog CONSTANT)
    Q_PROPERTY(qreal radiusHero MEMBER m_radiusHero CONSTANT)

    // The rounded face (Comfortaa) when installed, else the desktop's sans.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    explicit Theme(QObject* parent = nullptr);

    QColor navy() const;
    QColor peach() const;
    QColor copper() const;
    QColor ink() const;
    QColor accent() const;
    QColor focusRing() const;
    QColor gold() const;
    QColor midnight() const;
    QColor alert() const;
    QColor mint() const;
    QColor black() const;
    QColor textOnSky() const;
    QColor textOnSkySecondary() const;
    QColor textOnSkyMuted() const;
    QColor glassFill() const;
    QColor glassFillRaised() const;
    QColor glassStroke() const;
    QColor scrim() const;
    QColor midnightRaised() const;

    QColor bgPrimary() const;
    QColor bgSecondary() const;
    QColor bgTertiary() const;
    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textMuted() const;
    QColor paletteAccent() const;
    QColor success() const;
    QColor warning() const;
    QColor danger() const;
    QColor border() const;

    static QString fontFamily();
    bool reduceMotion() const;

    // The colour-from-hex rule, for the literal colours a view names.
    Q_INVOKABLE QColor hex(const QString& text) const;
    // `color` at `opacity` times its own alpha.
    Q_INVOKABLE QColor alpha(const QColor& color, qreal opacity) const;
    // The colour `t` of the way from `from` to `to` (alpha included).
    Q_INVOKABLE QColor mix(const QColor& from, const QColor& to, qreal t) const;
    // SVG path data of the band `thickness` wide inside the rounded
    // rectangle of `width` × `height` and corner `radius` (fill it even-odd):
    // the rims and borders that carry a gradient.
    Q_INVOKABLE static QString ringPath(qreal width, qreal height, qreal radius, qreal thickness);
    // Our artwork by name ("house_30", "ScreenLock3D").
    Q_INVOKABLE QUrl image(const QString& name) const;
    // One of the white line symbols ("chevron-down") drawn in `color`
    // instead (its alpha is left to the item's opacity); an unknown name
    // gives an empty address.
    Q_INVOKABLE static QUrl symbol(const QString& name, const QColor& color);

signals:
    void paletteChanged();
    void reduceMotionChanged();

private:
    qreal m_radiusCard = 22;
    qreal m_radiusButton = 14;
    qreal m_radiusChip = 10;
    qreal m_radiusSheet = 28;
    qreal m_radiusTiny = 3;
    qreal m_radiusSmall = 8;
    qreal m_radiusRow = 12;
    qreal m_radiusPanel = 16;
    qreal m_radiusLarge = 20;
    qreal m_radiusDialog = 18;
    qreal m_radiusHero = 24;
    qreal m_fontMicro = 10;
    qreal m_fontCaption = 11;
    qreal m_fontFootnote = 12;
    qreal m_fontBody = 13;
    qreal m_fontCallout = 14;
    qreal m_fontSubhead = 15;
    qreal m_fontHeadline = 16;
    qreal m_fontTitle3 = 18;
    qreal m_fontTitle2 = 22;
    qreal m_fontTitle1 = 28;
    qreal m_fontLargeTitle = 36;
    qreal m_fontBadge = 8;
    qreal m_fontHeading = 20;
    qreal m_fontHero = 26;
    qreal m_fontNumeral = 48;
    qreal m_fontNumeralLarge = 64;
    qreal m_focusRingWidth = 2;
    qreal m_focusRingGap = 2;
};
