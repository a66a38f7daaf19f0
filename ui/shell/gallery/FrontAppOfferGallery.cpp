// The offer of GNOME Shell's front-app extension in its states: in the
// start-up card and in Settings' blocking card, before the click, after it
// (installed for the next login, refused) and with what the agent found
// (switched off, an error in GNOME, a GNOME too new).
#include "tools/screens/ScreenGallery.h"

#include "platform/Clock.h"
#include "ui/settings/FrontAppOffer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <QCoroTask>

namespace {

using Setup = FrontAppOffer::Setup;
using Outcome = FrontAppOffer::Outcome;

// What the agent reports and, when `click` is set, what the click did.
std::function<void()> seedOffer(
    Setup setup, QString detail = {}, std::optional<FrontAppOffer::InstallResult> click = {})
{
    // Everything is captured by value: the closure is kept in GalleryState::seed and runs after
    // this call has returned.
    return [setup, detail, click] {
        // A fixed time, version and build number help keep the picture the same from run to run.
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::systemTimeZone()));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QCoreApplication::instance()->setProperty("buildNumber", QStringLiteral("1"));
        FrontAppOffer::Sources sources;
        const FrontAppOffer::Status status { setup, detail };
        sources.status = [status]() -> QCoro::Task<FrontAppOffer::Status> { co_return status; };
        // Without a click this is an empty result that the seed never asks for, since installNow
        // runs only when `click` is set.
        const FrontAppOffer::InstallResult result = click.value_or(FrontAppOffer::InstallResult {});
        sources.install = [result]() -> QCoro::Task<FrontAppOffer::InstallResult> { co_return result; };
        auto& offer = FrontAppOffer::shared();
        // The offer is shared by the process, so each seed puts its own answers in before asking
        // for a refresh; otherwise the refresh could still use the sources of an earlier state.
        offer.setSources(sources);
        // Waits for the task to finish, so the refresh is over before the click and before the
        // seed returns.
        QCoro::waitFor(offer.refreshNow());
        if (click)
            QCoro::waitFor(offer.installNow());
    };
}

GalleryState cardState(const QString& state, std::function<void()> seed)
{
    GalleryState s;
    s.screen = QStringLiteral("front-app");
    s.state = state;
    s.source = QUrl(QStringLiteral("qrc:/gallery/shell/FrontAppOfferScreen.qml"));
    s.seed = std::move(seed);
    s.settleMs = 900;
    return s;
}

// These states share the screen name with cardState, so the prefix tells them apart: "missing" is
// registered through both and becomes "settings-missing" here.
GalleryState settingsState(const QString& state, std::function<void()> seed)
{
    GalleryState s;
    s.screen = QStringLiteral("front-app");
    s.state = QStringLiteral("settings-") + state;
    s.source = QUrl(QStringLiteral("qrc:/gallery/settings/SettingsScreen.qml"));
    s.size = QSize(1000, 720);
    s.seed = std::move(seed);
    return s;
}

} // namespace

void registerFrontAppOfferGallery(ScreenGallery& gallery)
{
    gallery.add(cardState(QStringLiteral("missing"), seedOffer(Setup::Missing)));
    // The agent still reports Missing; the next-login outcome comes from the click alone. The
    // settings state "next-login" below gets there without a click, from a reported
    // Setup::NextLogin.
    gallery.add(cardState(QStringLiteral("installed-next-login"),
        seedOffer(Setup::Missing, {}, FrontAppOffer::InstallResult { Outcome::NextLogin, {} })));
    gallery.add(cardState(QStringLiteral("refused"),
        seedOffer(Setup::Missing, {},
            FrontAppOffer::InstallResult { Outcome::Failed,
                QStringLiteral("GNOME Shell refused to turn the extension on: Extensions are locked down by the "
                               "administrator") })));
    gallery.add(cardState(
        QStringLiteral("stopped"), seedOffer(Setup::Failed, QStringLiteral("TypeError: global.display is undefined"))));

    gallery.add(settingsState(QStringLiteral("missing"), seedOffer(Setup::Missing)));
    gallery.add(settingsState(QStringLiteral("switched-off"), seedOffer(Setup::Disabled)));
    gallery.add(settingsState(QStringLiteral("next-login"), seedOffer(Setup::NextLogin)));
    gallery.add(settingsState(QStringLiteral("out-of-date"), seedOffer(Setup::OutOfDate)));
}
