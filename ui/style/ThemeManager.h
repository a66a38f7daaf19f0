#pragma once

#include "ColorTheme.h"

#include <QObject>
#include <QString>

#include <optional>

// The user's chosen theme, kept in the settings store under `selectedTheme`.
// Only the process that changes it sees the change; nothing is announced.
class ThemeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppTheme currentTheme READ currentTheme WRITE setCurrentTheme NOTIFY currentThemeChanged)
public:
    enum class AppTheme { Minimalist, DefaultTeal };
    Q_ENUM(AppTheme)

    static inline const QString kSelectedThemeKey = QStringLiteral("selectedTheme");

    static ThemeManager& shared();

    AppTheme currentTheme() const { return m_current; }
    // Stores the theme at once, also when it is the one already chosen.
    void setCurrentTheme(AppTheme theme);
    const ColorTheme& colors() const { return colors(m_current); }

    static const ColorTheme& colors(AppTheme theme);
    static QString rawValue(AppTheme theme);
    // "Minimalist" and "Default" only, as written.
    static std::optional<AppTheme> fromRawValue(const QString& raw);

    // Re-reads the stored choice, as at start-up.
    void reloadFromDefaults();

signals:
    void currentThemeChanged();

private:
    ThemeManager();
    AppTheme m_current = AppTheme::Minimalist;
};
