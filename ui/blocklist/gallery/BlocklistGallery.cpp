// The blocklist editor's states in the gallery: the Apps tab with blocked
// and locked apps and with no apps, a chosen folder, the folder
// editor, the picker and the Websites tab empty and after a refusal, over a
// small desktop of entries written for the picture.
#include "tools/screens/ScreenGallery.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "ui/blocklist/AppMultiPickerModel.h"
#include "ui/blocklist/BlocklistPageModel.h"
#include "ui/blocklist/BlocklistWebsitesTabModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QThread>

#include <QCoroTask>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry {
    const char* id;
    const char* name;
    const char* colour;
};

const QList<Entry> kEntries {
    { "org.mozilla.firefox", "Firefox", "#E8753A" },
    { "steam", "Steam", "#2A475E" },
    { "discord", "Discord", "#5865F2" },
    { "org.telegram.desktop", "Telegram", "#2AABEE" },
    { "chrome-abcdefghijklmnopabcdefghijklmnop-Default", "Video Web", "#D64541" },
    { "org.gnome.Maps", "Maps", "#3FA35B" },
    { "org.kde.krita", "Krita", "#B5508C" },
    { "spotify", "Music Player", "#1DB954" },
    { "org.gnome.Chess", "Chess", "#8A6D3B" },
    { "thunderbird", "Thunderbird", "#2F6DB5" },
};

// Desktop entries with simple tile icons, so the picture does not depend on
// what the machine drawing it has installed.
void installDesktop()
{
    const QString root = qEnvironmentVariable("QUORVANEL_HOME") + QStringLiteral("/gallery-xdg");
    QDir().mkpath(root + QStringLiteral("/applications"));
    QDir().mkpath(root + QStringLiteral("/icons/hicolor/scalable/apps"));
    for (const auto& e : kEntries) {
        const QString id = QString::fromLatin1(e.id);
        QFile icon(root + QStringLiteral("/icons/hicolor/scalable/apps/gallery-") + id + QStringLiteral(".svg"));
        if (icon.open(QIODevice::WriteOnly))
            icon.write(
                QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 48 48\"><rect width=\"48\" "
                               "height=\"48\" rx=\"11\" fill=\"%1\"/><text x=\"24\" y=\"32\" font-size=\"22\" "
                               "font-family=\"sans-serif\" font-weight=\"bold\" fill=\"white\" "
                               "text-anchor=\"middle\">%2</text></svg>")
                    .arg(QString::fromLatin1(e.colour), QString::fromUtf8(e.name).left(1))
                    .toUtf8());
        QFile entry(root + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        if (entry.open(QIODevice::WriteOnly))
            entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=gallery-%2\n")
                            .arg(QString::fromUtf8(e.name), id)
                            .toUtf8());
    }
    qputenv("XDG_DATA_DIRS", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("-home")).toLocal8Bit());
    QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
}

// Points the scan at a desktop without application entries.
void useEmptyDesktop()
{
    const QString root = qEnvironmentVariable("QUORVANEL_HOME") + QStringLiteral("/gallery-empty-xdg");
    QDir().mkpath(root + QStringLiteral("/applications"));
    qputenv("XDG_DATA_DIRS", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("-home")).toLocal8Bit());
}

// A desktop whose one entry opens as slowly as a disk that does not answer:
// the entry leads to a pipe with no writer, so every scan waits in its
// worker until the application ends and lets it go.
void useStalledDesktop()
{
    const QString root = qEnvironmentVariable("QUORVANEL_HOME") + QStringLiteral("/gallery-stalled-xdg");
    QDir().mkpath(root + QStringLiteral("/applications"));
    static const QByteArray pipe = (root + QStringLiteral("/stall")).toLocal8Bit();
    static const QString link = root + QStringLiteral("/applications/stalled.desktop");
    ::mkfifo(pipe.constData(), 0600);
    QFile::link(QString::fromLocal8Bit(pipe), link);
    qputenv("XDG_DATA_DIRS", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("-home")).toLocal8Bit());
    // At exit no scan that has yet to open the entry waits on the pipe, and
    // each one waiting goes on once a writer comes and goes. On a busy
    // machine a scan may reach the pipe late, so the writer keeps coming
    // until no one has waited for a while; a fixed half second of tries left
    // a late scan waiting for ever, and the program's exit with it.
    qAddPostRoutine([] {
        QFile::remove(link);
        for (int quiet = 0; quiet < 10;) {
            if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                ::close(fd);
                quiet = 0;
            } else {
                ++quiet;
            }
            QThread::msleep(20);
        }
    });
}

BlocklistApp app(const char* id)
{
    for (const auto& a : MacBlocklistManager::shared().installedApps())
        if (a.id == QLatin1String(id))
            return a;
    return {};
}

void block(std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        MacBlocklistManager::shared().setBlocked(app(id), true);
}

BlocklistFolder saveGames()
{
    BlocklistFolder games { QUuid::createUuid(), QStringLiteral("Games"),
        { app("steam"), app("discord"), app("org.gnome.Chess") } };
    MacBlocklistManager::shared().saveFolder(games);
    MacBlocklistManager::shared().saveFolder(
        { QUuid::createUuid(), QStringLiteral("Chat"), { app("discord"), app("org.telegram.desktop") } });
    return games;
}

BlocklistPageModel* pageOf(QQuickItem* root) { return root->property("page").value<BlocklistPageModel*>(); }

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

GalleryState state(const QString& name, std::function<void()> seed, std::function<void(QQuickItem*)> prepare = {},
    const QString& sheet = QStringLiteral("page"))
{
    GalleryState s;
    s.screen = QStringLiteral("blocklist");
    s.state = name;
    s.source = QUrl(QStringLiteral("qrc:/gallery/blocklist/BlocklistStage.qml"));
    s.seed = [seed] {
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(14, 10)));
        installDesktop();
        seed();
    };
    s.properties = [sheet](QObject*) { return QVariantMap { { QStringLiteral("sheet"), sheet } }; };
    s.prepare = std::move(prepare);
    s.settleMs = 900;
    return s;
}

} // namespace

void registerBlocklistGallery(ScreenGallery& gallery)
{
    gallery.add(state(
        "apps-locked",
        [] {
            block({ "discord", "steam", "org.mozilla.firefox" });
            MacProtectionEngine::shared().turnOnAppBlocking();
            block({ "chrome-abcdefghijklmnopabcdefghijklmnop-Default" });
        },
        [](QQuickItem* root) { pageOf(root)->selectionAttempt(true); }));
    gallery.add(state(
        "folder-open",
        [] {
            saveGames();
            block({ "steam", "discord", "org.gnome.Chess" });
        },
        [](QQuickItem* root) {
            auto* page = pageOf(root);
            page->selectFolder(page->folders().value(0).toMap().value(QStringLiteral("id")).toString());
        }));
    gallery.add(state(
        "folder-editor", [] { saveGames(); },
        [](QQuickItem* root) {
            auto* page = pageOf(root);
            page->editFolder(page->folders().value(0).toMap().value(QStringLiteral("id")).toString());
        }));
    gallery.add(state(
        "picker-search", [] {},
        [](QQuickItem* root) {
            if (auto* picker = root->property("picker").value<AppMultiPickerModel*>()) {
                picker->toggle(QStringLiteral("steam"));
                if (auto* search = findItem(root, QStringLiteral("pickerSearchInput")))
                    search->setProperty("text", QStringLiteral("  o"));
            }
        },
        QStringLiteral("picker")));
    // A computer on which the scan found no application.
    GalleryState empty = state("apps-empty", [] {});
    empty.seed = [] {
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(14, 10)));
        useEmptyDesktop();
        QCoro::waitFor(MacBlocklistManager::shared().scanInstalledApps());
    };
    gallery.add(empty);
    // The scan of the installed apps is still under way: the list shows its
    // progress.
    GalleryState scanning = state("apps-scanning", [] {});
    scanning.seed = [] {
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(14, 10)));
        useStalledDesktop();
    };
    gallery.add(scanning);
    gallery.add(state(
        "websites-empty", [] {}, [](QQuickItem* root) { pageOf(root)->setTab(1); }));
    gallery.add(state(
        "websites-refused",
        [] {
            MacBlocklistManager::shared().updateCustomDomains(
                QStringLiteral("example.com\nexample.net\nnews.example.org"));
            MacProtectionEngine::shared().startQuickBlock(30, {}, { QStringLiteral("example.com") });
        },
        [](QQuickItem* root) {
            auto* page = pageOf(root);
            page->setTab(1);
            if (auto* tab = findItem(root, QStringLiteral("websitesTab")))
                if (auto* sites = tab->property("model").value<BlocklistWebsitesTabModel*>())
                    sites->remove(QStringLiteral("example.com"));
        }));
}
