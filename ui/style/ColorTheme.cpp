/*
 * Builds the two themes from one night palette, each once on first use, and hands out references
 * that stay valid until the program exits.
 */
#include "ColorTheme.h"

#include "StyleColors.h"

using stylecolors::colorFromHex;

namespace {

ColorTheme nightPalette()
{
    // The values fill the fields in the order ColorTheme declares them, so the two must change
    // together: the last, 2A315C, is the border.
    return ColorTheme { colorFromHex(QStringLiteral("0F1438")), colorFromHex(QStringLiteral("171C46")),
        colorFromHex(QStringLiteral("1E2454")), colorFromHex(QStringLiteral("ffffff")),
        colorFromHex(QStringLiteral("B7BDD4")), colorFromHex(QStringLiteral("8B93B0")),
        colorFromHex(QStringLiteral("F2B48C")), colorFromHex(QStringLiteral("48bb78")),
        colorFromHex(QStringLiteral("E8C36A")), colorFromHex(QStringLiteral("FF2B2B")),
        colorFromHex(QStringLiteral("2A315C")) };
}

} // namespace

const ColorTheme& ColorTheme::defaultTeal()
{
    static const ColorTheme theme = nightPalette();
    return theme;
}

const ColorTheme& ColorTheme::minimalist()
{
    static const ColorTheme theme = nightPalette();
    return theme;
}
