/*
 * Splits text into user-perceived characters and applies the number rule to each. The filter, the
 * validity check and the count share one splitter, so they agree on what one character is.
 */
#include "PinRule.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace pinrule {

namespace {

    QStringList graphemes(const QString& text)
    {
        QStringList out;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        // The finder starts at 0 and returns -1 past the end. A digit with a combining mark stays
        // one piece, so "1", mark, "2" gives two.
        while (finder.toNextBoundary() != -1) {
            const qsizetype end = finder.position();
            out.append(text.mid(start, end - start));
            start = end;
        }
        return out;
    }

} // namespace

bool isNumberCharacter(const QString& grapheme)
{
    if (grapheme.isEmpty())
        return false;
    // Decoding to UCS-4 first keeps numbers stored as a surrogate pair whole.
    const char32_t first = grapheme.toUcs4().value(0);
    return u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

int characterCount(const QString& text) { return int(graphemes(text).size()); }

bool isValidPin(const QString& text)
{
    const QStringList chars = graphemes(text);
    if (chars.size() != kPinLength)
        return false;
    for (const QString& c : chars)
        if (!isNumberCharacter(c))
            return false;
    return true;
}

QString filterPin(const QString& text)
{
    QString out;
    int kept = 0;
    for (const QString& c : graphemes(text)) {
        // "1a2b345" gives "1234": refused characters do not use up a place, and the 5 is never
        // looked at.
        if (kept == kPinLength)
            break;
        if (isNumberCharacter(c)) {
            out += c;
            ++kept;
        }
    }
    return out;
}

} // namespace pinrule
