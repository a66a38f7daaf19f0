/*
 * Checks how the theme choice is read from and written to the user defaults. Stored text is turned
 * into a theme on reload, with Minimalist for whatever is not recognised, while setting a theme
 * writes its text back. The theme manager and the defaults are shared objects, so each test first
 * brings the manager in line with the store.
 */
#include "ui/style/ThemeManager.h"

#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>

using platform::UserDefaults;

namespace {

class ThemeManagerTest : public testsupport::IsolatedHome { };

TEST_F(ThemeManagerTest, StoredTextChoosesTheTheme)
{
    // Removes the key first, so no case sees the value of the one before; the reload must come
    // after the store, since the manager is asked for its theme only then.
    const auto themeFor = [](const std::function<void()>& store) {
        UserDefaults::standard().removeObject(ThemeManager::kSelectedThemeKey);
        store();
        ThemeManager::shared().reloadFromDefaults();
        return ThemeManager::shared().currentTheme();
    };
    using T = ThemeManager::AppTheme;
    auto& d = UserDefaults::standard();
    const QString key = ThemeManager::kSelectedThemeKey;
    EXPECT_EQ(themeFor([] {}), T::Minimalist);
    EXPECT_EQ(themeFor([&] { d.setString(key, "Default"); }), T::DefaultTeal);
    EXPECT_EQ(themeFor([&] { d.setString(key, "default"); }), T::Minimalist);
    EXPECT_EQ(themeFor([&] { d.setString(key, "Ocean"); }), T::Minimalist);
    EXPECT_EQ(themeFor([&] { d.setInteger(key, 1); }), T::Minimalist);
    // Reading does not write the default back.
    themeFor([] {});
    EXPECT_FALSE(d.stringValue(key).has_value());
}

TEST_F(ThemeManagerTest, EveryAssignmentIsStoredAndOnlyChangesSignal)
{
    auto& themes = ThemeManager::shared();
    // Done before the spy is attached, so that a theme left over from an earlier test is not
    // counted as a change.
    themes.reloadFromDefaults();
    QSignalSpy changed(&themes, &ThemeManager::currentThemeChanged);
    themes.setCurrentTheme(ThemeManager::AppTheme::Minimalist);
    EXPECT_EQ(UserDefaults::standard().stringValue(ThemeManager::kSelectedThemeKey), QStringLiteral("Minimalist"));
    EXPECT_EQ(changed.count(), 0);
    themes.setCurrentTheme(ThemeManager::AppTheme::DefaultTeal);
    EXPECT_EQ(UserDefaults::standard().stringValue(ThemeManager::kSelectedThemeKey), QStringLiteral("Default"));
    EXPECT_EQ(changed.count(), 1);
    // Both palettes hold the same colours.
    EXPECT_EQ(ThemeManager::colors(ThemeManager::AppTheme::DefaultTeal).border, QColor(0x2A, 0x31, 0x5C));
    EXPECT_EQ(ThemeManager::colors(ThemeManager::AppTheme::Minimalist).success, QColor(0x48, 0xBB, 0x78));
    EXPECT_EQ(ThemeManager::fromRawValue("Default"), ThemeManager::AppTheme::DefaultTeal);
    EXPECT_EQ(ThemeManager::fromRawValue("Teal"), std::nullopt);
}

} // namespace
