#include "ui/style/StyleColors.h"

#include <gtest/gtest.h>

using namespace stylecolors;

namespace {

TEST(StyleColorsTest, HexRule)
{
    const struct {
        const char* text;
        QColor expected;
    } cases[] = {
        { "F4B48C", QColor(244, 180, 140, 255) },
        { "#F4B48C", QColor(244, 180, 140, 255) },
        { "  f4b48c  ", QColor(244, 180, 140, 255) },
        { "80FF0000", QColor(0xFF, 0, 0, 0x80) },
        { "FFF", QColor(0, 0, 0, 255) },
        { "12345", QColor(0, 0, 0, 255) },
        { "", QColor(0, 0, 0, 255) },
        // The scanner stops at the G while the length still says six.
        { "12345G", QColor(0x01, 0x23, 0x45, 255) },
        // Eight characters, of which the scanner skips the 0x: alpha 0.
        { "0xFF0000", QColor(0xFF, 0, 0, 0) },
        { "GGGGGG", QColor(0, 0, 0, 255) },
        { "##abc123!!", QColor(0xAB, 0xC1, 0x23, 255) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromHex(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(StyleColorsTest, PeachAndAccentAreTwoColours)
{
    EXPECT_EQ(macPeach(), QColor(0xF2, 0xB4, 0x8C));
    EXPECT_EQ(macAccent(), QColor(0xF4, 0xB4, 0x8C));
    EXPECT_EQ(macInk(), QColor(0x0B, 0x0D, 0x1F));
}

} // namespace
