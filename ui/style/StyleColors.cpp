/*
 * Turns hexadecimal text into colours and holds five fixed ones built the same way. The text is
 * trimmed, scanned into one integer, then cut into bytes as its trimmed length directs. Unreadable
 * text raises no error: the scan stops early, and a length other than 6 or 8 gives opaque black.
 */
#include "StyleColors.h"

#include <algorithm>

namespace stylecolors {

namespace {

    int hexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    // Reads like a text scanner reading a hexadecimal number: an optional 0x,
    // then digits up to the first other character; no digits read as 0, and a
    // number too long for 64 bits keeps its lowest bits (only 8 are ever used).
    quint64 scanHex(QStringView text)
    {
        // The prefix is dropped only when a digit follows it; otherwise the scan reads the leading
        // 0, stops at the x and gives 0.
        if (text.size() > 2 && text[0] == QLatin1Char('0')
            && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')) && hexDigit(text[2]) >= 0)
            text = text.mid(2);
        quint64 value = 0;
        for (QChar c : text) {
            const int d = hexDigit(c);
            if (d < 0)
                break;
            // Each digit moves the earlier ones up four bits, so "2B" goes from 2 to 0x2B; past 16
            // digits the oldest fall off the top.
            value = (value << 4) | quint64(d);
        }
        return value;
    }

} // namespace

QColor colorFromHex(const QString& hex)
{
    qsizetype start = 0, end = hex.size();
    while (start < end && !hex.at(start).isLetterOrNumber())
        ++start;
    while (end > start && !hex.at(end - 1).isLetterOrNumber())
        --end;
    const QStringView trimmed = QStringView(hex).mid(start, end - start);
    const quint64 value = scanHex(trimmed);
    const auto channel = [value](int shift) { return int((value >> shift) & 0xff); };
    // The length counts characters, not digits read. "#80FF0000" trims to eight and gives alpha
    // 128, red 255; "12345G" has six, scans to 0x12345 and becomes 01, 23, 45.
    if (trimmed.size() == 8)
        return QColor::fromRgb(channel(16), channel(8), channel(0), channel(24));
    if (trimmed.size() == 6)
        return QColor::fromRgb(channel(16), channel(8), channel(0), 255);
    return QColor::fromRgb(0, 0, 0, 255);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

QColor macNavy()
{
    // Parsed on the first call and kept, as in the four functions below.
    static const QColor c = colorFromHex(QStringLiteral("0F1438"));
    return c;
}
QColor macPeach()
{
    static const QColor c = colorFromHex(QStringLiteral("F2B48C"));
    return c;
}
QColor macCopper()
{
    static const QColor c = colorFromHex(QStringLiteral("C48462"));
    return c;
}
QColor macInk()
{
    static const QColor c = colorFromHex(QStringLiteral("0B0D1F"));
    return c;
}
QColor macAccent()
{
    static const QColor c = colorFromHex(QStringLiteral("F4B48C"));
    return c;
}

} // namespace stylecolors
