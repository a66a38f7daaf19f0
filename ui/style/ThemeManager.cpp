/*
 * Holds the chosen theme in memory, mirrors it in the settings store, and maps each theme to its
 * stored text and its colours. The first call of shared() builds the object, which loads the
 * stored choice; setCurrentTheme writes a new one. On both paths the signal goes out after
 * m_current is set, and only when the theme differs.
 */
#include "ThemeManager.h"

#include "platform/UserDefaults.h"

using platform::UserDefaults;

ThemeManager& ThemeManager::shared()
{
    static ThemeManager* instance = new ThemeManager;
    return *instance;
}

ThemeManager::ThemeManager() { reloadFromDefaults(); }

void ThemeManager::reloadFromDefaults()
{
    // Any stored text but "Default" (and a value of another type) is the
    // minimalist theme; the value read is not written back.
    const QString stored
        = UserDefaults::standard().stringValue(kSelectedThemeKey).value_or(QStringLiteral("Minimalist"));
    const AppTheme theme = stored == QLatin1String("Default") ? AppTheme::DefaultTeal : AppTheme::Minimalist;
    if (theme == m_current)
        return;
    m_current = theme;
    emit currentThemeChanged();
}

void ThemeManager::setCurrentTheme(AppTheme theme)
{
    const bool changed = theme != m_current;
    m_current = theme;
    // Written even when nothing changed, so unknown text is replaced: a stored "Blue" reads as
    // Minimalist, and choosing Minimalist then stores "Minimalist".
    UserDefaults::standard().setString(kSelectedThemeKey, rawValue(theme));
    if (changed)
        emit currentThemeChanged();
}

const ColorTheme& ThemeManager::colors(AppTheme theme)
{
    return theme == AppTheme::DefaultTeal ? ColorTheme::defaultTeal() : ColorTheme::minimalist();
}

QString ThemeManager::rawValue(AppTheme theme)
{
    return theme == AppTheme::DefaultTeal ? QStringLiteral("Default") : QStringLiteral("Minimalist");
}

std::optional<ThemeManager::AppTheme> ThemeManager::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("Minimalist"))
        return AppTheme::Minimalist;
    if (raw == QLatin1String("Default"))
        return AppTheme::DefaultTeal;
    return std::nullopt;
}
