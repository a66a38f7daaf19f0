// The first-run flow in the gallery: every step, with the answers a user
// would have given by then, over a folder of desktop entries with icons.
#include "tools/screens/ScreenGallery.h"

#include "account/MacOnboardingDraft.h"
#include "engine/MacBlocklistManager.h"
#include "platform/Clock.h"
#include "ui/onboarding/IntroOnboardingViewModel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include <QCoroTask>

namespace {

// Installed apps of the pictures: desktop entries under the state's own home,
// each with a drawn icon.
void installApps(bool any)
{
    // Needs QUORVANEL_HOME to be set, since an unset variable reads as empty and the path would
    // then start at the file system's root.
    const QString data = qEnvironmentVariable("QUORVANEL_HOME") + QStringLiteral("/gallery-apps");
    QDir().mkpath(data + QStringLiteral("/applications"));
    // Both variables must be set before the scan. Replacing XDG_DATA_DIRS, rather than adding to
    // it, keeps the machine's own apps out of the pictures.
    qputenv("XDG_DATA_HOME", (data + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.toLocal8Bit());
    // The scan runs even without apps, so the shared manager looks at this folder too. Nothing
    // here deletes entries, so the folder must start without them.
    if (!any) {
        QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
        return;
    }
    // The mix covers three kinds of id: the first six are in featuredAppIds, the Epiphany one
    // passes isWebAppId, and the last five are neither.
    const struct {
        const char* id;
        const char* name;
        int hue;
    } apps[] = {
        { "firefox-esr", "Firefox ESR", 24 },
        { "chromium", "Chromium", 210 },
        { "discord", "Discord", 235 },
        { "steam", "Steam", 205 },
        { "telegram-desktop", "Telegram", 195 },
        { "spotify", "Spotify", 140 },
        { "org.gnome.Epiphany.WebApp_news", "Daily News", 0 },
        { "blender", "Blender", 28 },
        { "gimp", "GIMP", 40 },
        { "libreoffice-writer", "LibreOffice Writer", 215 },
        { "thunderbird", "Thunderbird", 220 },
        { "vlc", "VLC media player", 30 },
    };
    for (const auto& app : apps) {
        const QString id = QString::fromLatin1(app.id);
        const QString icon = data + QLatin1Char('/') + id + QStringLiteral(".png");
        QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so the area around the rounded square must be
        // cleared first.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor::fromHsv(app.hue, 170, 225));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(30);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, QString::fromUtf8(app.name).left(1));
        // The painter has to finish with the image before it is saved.
        p.end();
        picture.save(icon);
        QFile f(data + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        // An entry that cannot be opened for writing is skipped. The icon is given as a full path,
        // so no icon theme is needed to find it.
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\n")
                        .arg(QString::fromUtf8(app.name), id, icon)
                        .toUtf8());
    }
    // Blocks until the scan is done, so the seeding that follows does not run ahead of it.
    QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
}

// Gives null unless the root item has a "flow" property of this type; the step loop in state()
// relies on it being there.
IntroOnboardingViewModel* flowOf(QQuickItem* root) { return root->property("flow").value<IntroOnboardingViewModel*>(); }

GalleryState state(const QString& name, int step, std::function<void()> seed, bool withApps = true)
{
    GalleryState s;
    s.screen = QStringLiteral("onboarding");
    s.state = name;
    s.source = QUrl(QStringLiteral("qrc:/qt/qml/Quorvanel/Onboarding/OnboardingFlow.qml"));
    s.seed = [seed, withApps] {
        // A fixed time keeps the pictures the same from day to day. It is set before the caller's
        // seed, which can therefore replace it.
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(20, 30)));
        installApps(withApps);
        // The draft is reloaded before the caller's seed runs, so the answers set there are not
        // overwritten. A state with no answers passes an empty function, which must not be called.
        MacOnboardingDraft::shared().reload();
        if (seed)
            seed();
    };
    s.prepare = [step](QQuickItem* root) {
        // Walks the flow from its first screen, so step 3 means three calls of advance() and step
        // 0 none.
        for (int i = 0; i < step; ++i)
            flowOf(root)->advance();
    };
    return s;
}

} // namespace

void registerOnboardingGallery(ScreenGallery& gallery)
{
    // The lambdas run after this function has returned. Capturing the reference is sound because
    // it refers to the shared draft and not to a local object.
    auto& draft = MacOnboardingDraft::shared();
    gallery.add(state("pains", 0, [&draft] { draft.setSelectedPains({ "adult", "night" }); }));
    gallery.add(state("hours", 1, [&draft] { draft.setDailyHoursLost(2.5); }));
    gallery.add(state("apps", 2, [&draft] { draft.setDraftAppBundleIDs({ "discord", "steam" }); }));
    gallery.add(state("apps-empty", 2, {}));
    gallery.add(state("explainer", 3, [&draft] { draft.setDraftAppBundleIDs({ "discord" }); }));
    gallery.add(state("explainer-fallback", 3, {}, false));
    gallery.add(state("commitment", 4, [&draft] { draft.setPersonalWhy(QStringLiteral("Sleep on time")); }));
    // The free text belongs to the id "other" of heardOptions, so both are set together.
    gallery.add(state("heard", 5, [&draft] {
        draft.setHeardAboutUs(QStringLiteral("other"));
        draft.setHeardAboutUsOther(QStringLiteral("A podcast about focus"));
    }));
    gallery.add(state("plan", 6, {}));
    // The December date wins over the March one because this seed runs after the common clock
    // setting.
    gallery.add(
        state("plan-winter", 6, [] { platform::Clock::setNow(QDateTime(QDate(2026, 12, 18), QTime(20, 30))); }));
}
