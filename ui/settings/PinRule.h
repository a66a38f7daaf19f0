#pragma once

#include <QString>

// The passcode's PIN: exactly four user-perceived characters, each a number
// by its Unicode numeric type, so digits of every script count (Arabic-Indic
// included) and so do other numerals.
namespace pinrule {

constexpr int kPinLength = 4;

// Whether a character (a grapheme cluster) is a number: the numeric type of
// its first code point is not None.
bool isNumberCharacter(const QString& grapheme);
bool isValidPin(const QString& text);
// The numbers of `text` in their order, cut to the first four: what a PIN
// field keeps of typed or pasted text.
QString filterPin(const QString& text);
// User-perceived characters in `text`.
int characterCount(const QString& text);

} // namespace pinrule
