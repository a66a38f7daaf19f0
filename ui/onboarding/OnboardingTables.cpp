/*
 * Holds the fixed content of the first-run screens as function-local static lists, each filled on
 * the first call of its function and handed out by const reference, so repeated calls share one
 * copy. Table entries are string-keyed variant maps put together by one helper, and a reader
 * depends on the exact key spelling. The id lists are plain strings whose order matters, and one
 * predicate recognises browser-made site shortcuts by the shape of their desktop id. Nothing here
 * keeps state that changes, and no call has to come before another.
 */
#include "OnboardingTables.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace onboardingtables {

namespace {

    // Takes the fields as key and value pairs and returns them as one map. QVariantMap sorts by
    // key, so the order written in a table is lost within an entry; a key given twice keeps the
    // later value.
    QVariantMap row(std::initializer_list<std::pair<QString, QVariant>> fields)
    {
        QVariantMap map;
        for (const auto& [key, value] : fields)
            map.insert(key, value);
        return map;
    }

} // namespace

const QVariantList& painOptions()
{
    // The ids are what a chosen answer is recorded by: the gallery passes "adult" and "night" to
    // setSelectedPains. Renaming an id here therefore needs the same change there, while a title
    // can change freely.
    static const QVariantList table {
        row({ { "id", "social" }, { "title", "Social media & video" }, { "imageName", "TriggerSocial3D" } }),
        row({ { "id", "adult" }, { "title", "Adult sites" }, { "imageName", "Adult18Crossed3D" } }),
        row({ { "id", "night" }, { "title", "Late-night browsing" }, { "imageName", "TriggerLateNight3D" } }),
        row({ { "id", "work" }, { "title", "Procrastinating work" }, { "imageName", "MomentLaptop3D" } }),
    };
    return table;
}

const QVariantList& heardOptions()
{
    // Each hue is a fraction between 0 and 1, not a number of degrees. The last entry has an empty
    // badge, so code that draws the badge must cope with no letter.
    static const QVariantList table {
        row({ { "id", "tiktok" }, { "title", "TikTok" }, { "badge", "T" }, { "hue", 0.92 } }),
        row({ { "id", "youtube" }, { "title", "YouTube" }, { "badge", "Y" }, { "hue", 0.0 } }),
        row({ { "id", "instagram" }, { "title", "Instagram" }, { "badge", "I" }, { "hue", 0.83 } }),
        row({ { "id", "ai" }, { "title", "AI" }, { "badge", "AI" }, { "hue", 0.5 } }),
        row({ { "id", "x" }, { "title", "X / Twitter" }, { "badge", "X" }, { "hue", 0.62 } }),
        row({ { "id", "iphone_app" }, { "title", "Quorvanel phone app" }, { "badge", "Q" }, { "hue", 0.07 } }),
        row({ { "id", "friend" }, { "title", "Friend or family" }, { "badge", "F" }, { "hue", 0.33 } }),
        row({ { "id", "other" }, { "title", "Other" }, { "badge", "" }, { "hue", 0.1 } }),
    };
    return table;
}

const QVariantList& houseStages()
{
    // The index equals the entry's position in the list, and the number in the image name equals
    // the day in the label, as in "Day 30" with "house_30". Inserting a stage means renumbering
    // those after it.
    static const QVariantList table {
        row({ { "index", 0 }, { "dayLabel", "Day 1" }, { "caption", "Where every clean streak begins." },
            { "image", "house_0" } }),
        row({ { "index", 1 }, { "dayLabel", "Day 7" }, { "caption", "First week clean — new habits take root." },
            { "image", "house_7" } }),
        row({ { "index", 2 }, { "dayLabel", "Day 30" }, { "caption", "One month of real clarity and control." },
            { "image", "house_30" } }),
        row({ { "index", 3 }, { "dayLabel", "Day 60" }, { "caption", "Deep momentum — distractions lose their pull." },
            { "image", "house_60" } }),
        row({ { "index", 4 }, { "dayLabel", "Day 90" }, { "caption", "Full mastery — the house you built." },
            { "image", "house_90" } }),
    };
    return table;
}

const QStringList& whySuggestions()
{
    static const QStringList table { "Finish my degree", "Build my business", "Sleep on time", "Be present with family",
        "Deep focus at work" };
    return table;
}

const QVariantList& explainerRows()
{
    static const QVariantList table {
        row({ { "image", "PlanShield3D" }, { "title", "Every browser, no extensions" },
            { "detail", "Blocks every browser and its private windows at the system's network level." } }),
        row({ { "image", "MomentBolt3D" }, { "title", "Survives quit & restart" },
            { "detail", "Closing Quorvanel or restarting your computer never breaks an active block." } }),
        row({ { "image", "ScreenLock3D" }, { "title", "Cooldowns & Strict Mode" },
            { "detail", "Turning off waits out your cooldown — and Strict Mode locks changes for days." } }),
    };
    return table;
}

// One app can appear under several ids, such as "discord" and "com.discordapp.Discord", because
// its package and its Flatpak use different desktop ids.
const QStringList& featuredAppIds()
{
    // Debian's own packages first, then the vendors' packages and Flatpaks.
    static const QStringList table {
        "firefox-esr",
        "firefox",
        "org.mozilla.firefox",
        "google-chrome",
        "chromium",
        "org.chromium.Chromium",
        "brave-browser",
        "com.brave.Browser",
        "discord",
        "com.discordapp.Discord",
        "slack",
        "com.slack.Slack",
        "telegram-desktop",
        "org.telegram.desktop",
        "steam",
        "com.valvesoftware.Steam",
        "spotify",
        "com.spotify.Client",
    };
    return table;
}

const QStringList& exampleBrowserIds()
{
    // These are the first eight entries of featuredAppIds in the same order, kept as a separate
    // list; a browser added to one is not added to the other.
    static const QStringList table { "firefox-esr", "firefox", "org.mozilla.firefox", "google-chrome", "chromium",
        "org.chromium.Chromium", "brave-browser", "com.brave.Browser" };
    return table;
}

bool isWebAppId(const QString& id)
{
    // Chromium-family browsers name a site shortcut <browser>-<32 letters a-p>-<profile>;
    // GNOME Web prefixes its own.
    static const QRegularExpression chromiumApp(QStringLiteral("^(chrome|chromium|brave|msedge)-[a-p]{32}-"));
    // The prefix test accepts "org.gnome.Epiphany.WebApp_news". The pattern needs the browser, 32
    // letters and a closing dash, so plain "chromium" is no web app; whatever follows that dash is
    // ignored.
    return id.startsWith(QLatin1String("org.gnome.Epiphany.WebApp")) || chromiumApp.match(id).hasMatch();
}

} // namespace onboardingtables
