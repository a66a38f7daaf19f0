/*
 * Answers QML's questions about colours, fonts, artwork and motion, keeping no copy of the
 * settings that can change. Palette colours and reduce motion are read from their shared objects
 * on each call, and the constructor passes those objects' change signals on so that bindings read
 * again. The rest is fixed values and small helpers that compute a colour, an SVG path or an image
 * address from their arguments.
 */
#include "Theme.h"

#include "KitAccessible.h"
#include "StyleColors.h"
#include "ThemeManager.h"

#include "platform/ReduceMotion.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>

using namespace stylecolors;

Theme::Theme(QObject* parent)
    : QObject(parent)
{
    // Every screen draws with the theme, so its fields and buttons are ready for a
    // screen reader before the first one is made.
    kitaccessibility::installKitAccessible();
    // Signal is joined to signal: one paletteChanged makes QML read all the palette properties
    // again, since they share it as their notifier.
    connect(&ThemeManager::shared(), &ThemeManager::currentThemeChanged, this, &Theme::paletteChanged);
    connect(
        &platform::ReduceMotion::shared(), &platform::ReduceMotion::enabledChanged, this, &Theme::reduceMotionChanged);
}

// The getters from here to midnightRaised() back CONSTANT properties, which have no change signal;
// a value that varied at run time would leave bindings on the old colour.
QColor Theme::navy() const { return macNavy(); }
QColor Theme::peach() const { return macPeach(); }
QColor Theme::copper() const { return macCopper(); }
QColor Theme::ink() const { return macInk(); }
QColor Theme::accent() const { return macAccent(); }
QColor Theme::focusRing() const { return QColor(0xF2, 0xF5, 0xFF); }
QColor Theme::gold() const { return QColor(0xE6, 0xB1, 0x5A); }
QColor Theme::midnight() const { return QColor(0x14, 0x19, 0x3A); }
QColor Theme::alert() const { return QColor(0xF5, 0x65, 0x65); }
QColor Theme::mint() const { return QColor(0x7D, 0xCE, 0xA0); }
QColor Theme::black() const { return QColor(0, 0, 0); }
QColor Theme::textOnSky() const { return QColor(255, 255, 255); }
QColor Theme::textOnSkySecondary() const { return QColor::fromRgbF(1, 1, 1, 0.70f); }
QColor Theme::textOnSkyMuted() const { return QColor::fromRgbF(1, 1, 1, 0.55f); }
QColor Theme::glassFill() const { return QColor::fromRgbF(1, 1, 1, 0.06f); }
QColor Theme::glassFillRaised() const { return QColor::fromRgbF(1, 1, 1, 0.08f); }
QColor Theme::glassStroke() const { return QColor::fromRgbF(1, 1, 1, 0.12f); }
QColor Theme::scrim() const { return QColor::fromRgbF(0, 0, 0, 0.55f); }
QColor Theme::midnightRaised() const { return QColor(0x1B, 0x22, 0x4C); }

// The palette is looked up on every call, so a getter asked after paletteChanged needs no refresh
// step here.
QColor Theme::bgPrimary() const { return ThemeManager::shared().colors().bgPrimary; }
QColor Theme::bgSecondary() const { return ThemeManager::shared().colors().bgSecondary; }
QColor Theme::bgTertiary() const { return ThemeManager::shared().colors().bgTertiary; }
QColor Theme::textPrimary() const { return ThemeManager::shared().colors().textPrimary; }
QColor Theme::textSecondary() const { return ThemeManager::shared().colors().textSecondary; }
QColor Theme::textMuted() const { return ThemeManager::shared().colors().textMuted; }
QColor Theme::paletteAccent() const { return ThemeManager::shared().colors().accent; }
QColor Theme::success() const { return ThemeManager::shared().colors().success; }
QColor Theme::warning() const { return ThemeManager::shared().colors().warning; }
QColor Theme::danger() const { return ThemeManager::shared().colors().danger; }
QColor Theme::border() const { return ThemeManager::shared().colors().border; }

QString Theme::fontFamily()
{
    // The family is chosen on the first call and kept for the life of the process, so a font
    // installed or registered later does not change the answer.
    static const QString family = [] {
        const QString rounded = QStringLiteral("Comfortaa");
        if (QFontDatabase::families().contains(rounded))
            return rounded;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

bool Theme::reduceMotion() const { return platform::ReduceMotion::shared().enabled(); }

QColor Theme::hex(const QString& text) const { return colorFromHex(text); }

QColor Theme::alpha(const QColor& color, qreal opacity) const
{
    QColor c = color;
    // Multiplies the colour's own alpha, where withAlpha() replaces it: a colour at 0.5 asked for
    // at 0.5 comes out at 0.25.
    c.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor Theme::mix(const QColor& from, const QColor& to, qreal t) const
{
    // Clamped so that t outside 0 to 1 gives an end colour and no channel leaves its range. From
    // black to white, 0.25 gives 0.25 in each colour channel.
    const float k = float(std::clamp(t, 0.0, 1.0));
    const auto lerp = [k](float a, float b) { return a + (b - a) * k; };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
        lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

namespace {

QString roundedRectPath(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    // A radius over half the shorter side would make the arcs overlap, and a negative one has no
    // meaning; a 100 by 40 box allows at most 20.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    const auto n = [](qreal v) { return QString::number(v, 'f', 2); };
    // Runs clockwise from the end of the top left corner. For a 100 by 40 box at 0,0 with radius
    // 10 it starts at 10,0, goes across to 90, arcs to 100,10, goes down to 30, and so on round.
    // The space after Z keeps a second outline apart when two are joined.
    return QStringLiteral(
        "M%1 %2 H%3 A%4 %4 0 0 1 %5 %6 V%7 A%4 %4 0 0 1 %3 %8 H%1 A%4 %4 0 0 1 %9 %7 V%6 A%4 %4 0 0 1 %1 %2 Z ")
        .arg(n(x + r), n(y), n(x + w - r), n(r), n(x + w), n(y + r), n(y + h - r), n(y + h), n(x));
}

} // namespace

QString Theme::ringPath(qreal width, qreal height, qreal radius, qreal thickness)
{
    // A band that meets itself in the middle leaves no inner rectangle, so the path is empty; 4
    // wide with thickness 2 already counts.
    if (width <= 2 * thickness || height <= 2 * thickness)
        return {};
    // Both outlines run the same way, so only the even-odd rule leaves the middle open. Taking the
    // thickness off the radius keeps the band even round the corners: 22 with thickness 2 gives 20
    // inside. A radius below the thickness is clamped to 0, a square inner corner.
    return roundedRectPath(0, 0, width, height, radius)
        + roundedRectPath(thickness, thickness, width - 2 * thickness, height - 2 * thickness, radius - thickness);
}

QUrl Theme::image(const QString& name) const
{
    // The name is not checked here, so an unknown one still gives an address, unlike symbol().
    return QUrl(QStringLiteral("qrc:/quorvanel/images/") + name + QStringLiteral(".svg"));
}

QUrl Theme::symbol(const QString& name, const QColor& color)
{
    QFile file(QStringLiteral(":/quorvanel/images/symbol-") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The symbols are drawn in white strokes only, so the colour is one word.
    QByteArray svg = file.readAll();
    // The match is case-sensitive, so a symbol's file must write its white exactly as #FFFFFF to
    // be recoloured.
    svg.replace("#FFFFFF", color.name(QColor::HexRgb).toLatin1());
    // Base64 keeps the SVG's # and quote characters out of the address, where a bare # would begin
    // a fragment and cut the picture short.
    return QUrl(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64()));
}
