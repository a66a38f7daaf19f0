#pragma once

#include <QColor>

// A theme's palette: background, text, accent, state and border colours.
struct ColorTheme {
    QColor bgPrimary;
    QColor bgSecondary;
    QColor bgTertiary;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor accent;
    QColor success;
    QColor warning;
    QColor danger;
    QColor border;

    // Both themes carry the same colours today; each is its own constant so
    // one can change without the other.
    static const ColorTheme& defaultTeal();
    static const ColorTheme& minimalist();
};
