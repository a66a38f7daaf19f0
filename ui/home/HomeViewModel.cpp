/*
 * Derives the home screen's texts, icons and house picture from the shared managers, the user
 * record and a stored current time. Parameterless manager signals and a one-second timer all lead
 * to derivedChanged, which makes the view reread its texts and also runs the check for a moved
 * streak or note. That check updates the house picture and the shield's cached info, and acts only
 * between appear() and disappear(). The derived values use the stored time, so it must be
 * refreshed before they are announced.
 */
#include "HomeViewModel.h"

#include "StreakRules.h"

#include "account/MacAppState.h"
#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "enforcement/MacShieldView.h"
#include "engine/BlockingNow.h"
#include "engine/DurationText.h"
#include "engine/HouseStage.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/ReduceMotion.h"

#include <QMetaMethod>
#include <QUrl>
#include <QVariantMap>

HomeViewModel::HomeViewModel(QObject* parent)
    : QObject(parent)
    , m_now(platform::Clock::now())
    , m_baseImage(houseImageName(0))
{
    // The timer is merely configured here; appear() starts it and disappear() stops it.
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &HomeViewModel::tick);
    connect(&platform::ReduceMotion::shared(), &platform::ReduceMotion::enabledChanged, this,
        &HomeViewModel::reduceMotionChanged);
    followChanges();
}

HomeViewModel::~HomeViewModel() = default;

void HomeViewModel::followChanges()
{
    // Any published change of a manager can change a derived text; the texts
    // are cheap, so every signal refreshes them all.
    const int slot = metaObject()->indexOfSignal("derivedChanged()");
    // Connecting signals found at run time needs both ends as QMetaMethod, so derivedChanged is
    // looked up by its signature. Renaming it or giving it parameters would break this lookup
    // without a compile error.
    const QMetaMethod derived = metaObject()->method(slot);
    QList<QObject*> sources { &MacProtectionEngine::shared(), &MacBlocklistManager::shared(),
        &MacScheduleManager::shared(), &MacFocusSessionSettings::shared(), &MacContentProtectionManager::shared(),
        &MacLocalProfile::shared() };
    // The user manager is touched only in processes where it is available.
    if (UserManager::isAvailableInThisProcess())
        sources << &UserManager::shared();
    for (QObject* source : sources) {
        const QMetaObject* meta = source->metaObject();
        // Starting after QObject's own methods leaves out its built-in signals, such as destroyed.
        // Signals with parameters are skipped too, so a manager's change arrives here through one
        // without any.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
                connect(source, method, this, derived);
        }
    }
    // A new account record or note can move the streak or the note.
    connect(this, &HomeViewModel::derivedChanged, this, &HomeViewModel::noteMaybeChanged);
}

QObject* HomeViewModel::appStateObject() const { return m_appState.get(); }

void HomeViewModel::setAppStateObject(QObject* state) { setAppState(qobject_cast<MacAppState*>(state)); }

void HomeViewModel::setAppState(MacAppState* state)
{
    // Setting the state already held announces nothing. The callback covers later user changes
    // within the same state.
    if (!m_appState.set(state, this, [this] { emit derivedChanged(); }))
        return;
    emit appStateChanged();
    emit derivedChanged();
}

void HomeViewModel::setHasHostAction(bool has)
{
    if (m_hasHostAction == has)
        return;
    m_hasHostAction = has;
    emit hasHostActionChanged();
}

std::optional<User> HomeViewModel::currentUserRecord() const { return m_appState.currentUser(); }

int HomeViewModel::streakDays() const { return streakrules::streakDays(currentUserRecord(), m_now); }

QString HomeViewModel::nextHouseText() const { return streakrules::nextHouseText(streakDays()); }

std::optional<QString> HomeViewModel::effectiveReason() const
{
    return MacLocalProfile::shared().effectiveReason(currentUserRecord());
}

QString HomeViewModel::quote() const { return streakrules::quoteText(effectiveReason()); }

bool HomeViewModel::isBlockingActive() const { return BlockingNow::at(m_now).isBlocking(); }

QList<BlocklistApp> HomeViewModel::blockedApps() const
{
    const auto& engine = MacProtectionEngine::shared();
    return engine.apps(BlockingNow::at(m_now).appIDs);
}

QString HomeViewModel::blockingTargetsText() const
{
    const QList<BlocklistApp> apps = blockedApps();
    const qsizetype sites = BlockingNow::at(m_now).domains.size();
    QStringList parts;
    // One or two apps are named and three or more are counted, so three apps and one site read "3
    // apps + 1 site".
    if (apps.size() == 1)
        parts << apps.first().name;
    else if (apps.size() == 2)
        parts << apps.at(0).name + QStringLiteral(", ") + apps.at(1).name;
    else if (apps.size() >= 3)
        parts << QString::number(apps.size()) + QStringLiteral(" apps");
    if (sites == 1)
        parts << QStringLiteral("1 site");
    else if (sites > 1)
        parts << QString::number(sites) + QStringLiteral(" sites");
    // Blocking can be active without an app or site to list, so a general word fills the gap in
    // the button's text.
    if (parts.isEmpty())
        return MacContentProtectionManager::shared().isEnabled() ? QStringLiteral("Adult sites")
                                                                 : QStringLiteral("Apps");
    return parts.join(QStringLiteral(" + "));
}

QString HomeViewModel::blockingUntilText() const
{
    const auto end = BlockingNow::at(m_now).end;
    if (!end || *end == MacProtectionEngine::distantFuture())
        return QStringLiteral("Until turned off");
    return remainingTimeText(*end, m_now);
}

QString HomeViewModel::buttonText() const
{
    if (!isBlockingActive())
        return QStringLiteral("Start blocking");
    return QStringLiteral("Blocking ") + blockingTargetsText() + QStringLiteral(" · ") + blockingUntilText();
}

QString HomeViewModel::buttonAccessibleName() const
{
    if (!isBlockingActive())
        return QStringLiteral("Start blocking");
    // The accessible name uses a comma where the visible text has a middle dot.
    return QStringLiteral("Blocking ") + blockingTargetsText() + QStringLiteral(", ") + blockingUntilText();
}

QVariantList HomeViewModel::blockedIcons() const
{
    QVariantList icons;
    if (!isBlockingActive())
        return icons;
    const QList<BlocklistApp> apps = blockedApps();
    for (qsizetype i = 0; i < apps.size() && i < kMaxIcons; ++i) {
        // The id is percent-encoded so that characters with a meaning in URLs cannot change the
        // image address. The encoded form is plain ASCII, which makes the Latin-1 conversion
        // lossless.
        icons << QVariantMap { { QStringLiteral("id"), apps.at(i).id }, { QStringLiteral("name"), apps.at(i).name },
            { QStringLiteral("source"),
                QStringLiteral("image://appicon/") + QString::fromLatin1(QUrl::toPercentEncoding(apps.at(i).id)) } };
    }
    return icons;
}

bool HomeViewModel::showsShieldPicture() const { return isBlockingActive() && blockedApps().isEmpty(); }

bool HomeViewModel::reduceMotion() const { return platform::ReduceMotion::shared().enabled(); }

void HomeViewModel::setShowFocus(bool show)
{
    if (m_showFocus == show)
        return;
    m_showFocus = show;
    emit showFocusChanged();
}

QString HomeViewModel::seasonalImage(const QString& name) const
{
    return seasonalHouseImageName(name, std::nullopt, m_now);
}

int HomeViewModel::stageOf(const QString& name) const { return houseStage(name); }

void HomeViewModel::appear()
{
    // The time comes first because the streak and the texts below are computed from it.
    m_now = platform::Clock::now();
    emit nowChanged();
    emit derivedChanged();
    const QString target = houseImageName(streakDays());
    // The picture is set without a crossfade on arrival. Clearing a fade still in progress also
    // makes its delayed commit find a different name and do nothing.
    if (target != m_baseImage || m_fadeImage) {
        m_baseImage = target;
        m_fadeImage.reset();
        emit houseChanged();
    }
    // These values are the baseline for later comparisons. They are taken and cached
    // unconditionally, since changes made while the screen was hidden were ignored.
    m_lastStreak = streakDays();
    m_lastNote = effectiveReason().value_or(QString()).trimmed();
    enforcement::MacShieldView::cacheShieldInfo(m_lastStreak, m_lastNote);
    m_shown = true;
    m_clock.start();
    // Guards against a second connection, and so a double opening, when appear() runs twice
    // without disappear() between.
    if (!m_quickBlockObserver)
        m_quickBlockObserver = connect(&platform::NotificationCenter::defaultCenter(),
            &platform::NotificationCenter::posted, this, [this](const QString& name) {
                if (name == QLatin1String(platform::NotificationCenter::kOpenQuickBlock))
                    openBlocking();
            });
}

void HomeViewModel::disappear()
{
    m_shown = false;
    m_clock.stop();
    disconnect(m_quickBlockObserver);
    // Clearing the handle lets the next appear() connect again.
    m_quickBlockObserver = {};
}

// Since derivedChanged also triggers noteMaybeChanged, a streak that grows through the mere
// passing of time is noticed without any manager signal.
void HomeViewModel::tick()
{
    m_now = platform::Clock::now();
    emit nowChanged();
    emit derivedChanged();
}

void HomeViewModel::noteMaybeChanged()
{
    if (!m_shown)
        return;
    const int streak = streakDays();
    // Comparing with the last value keeps the one-second refresh from rewriting the cache and
    // restarting the crossfade. Nullopt is passed for the half that this branch does not update.
    if (streak != m_lastStreak) {
        m_lastStreak = streak;
        updateHouseImage(true);
        enforcement::MacShieldView::cacheShieldInfo(streak, std::nullopt);
    }
    const QString note = effectiveReason().value_or(QString()).trimmed();
    if (note != m_lastNote) {
        m_lastNote = note;
        enforcement::MacShieldView::cacheShieldInfo(std::nullopt, note);
    }
}

void HomeViewModel::updateHouseImage(bool animated)
{
    const QString target = houseImageName(streakDays());
    if (target == m_baseImage)
        return;
    // During a crossfade the old picture stays in m_baseImage and the new one sits in m_fadeImage
    // until the delayed commit. With reduced motion the base is replaced at once.
    if (animated && !reduceMotion()) {
        m_fadeImage = target;
        emit houseChanged();
        // A newer crossfade puts another name in fadeImage; this commit then
        // finds it changed and leaves it to the newer one.
        QTimer::singleShot(kCrossfadeCommitMsecs, this, [this, target] {
            if (m_fadeImage != target)
                return;
            m_baseImage = target;
            m_fadeImage.reset();
            emit houseChanged();
        });
        return;
    }
    m_baseImage = target;
    m_fadeImage.reset();
    emit houseChanged();
}

void HomeViewModel::openBlocking()
{
    // A host that has its own action is asked by signal to open the blocking page; otherwise this
    // model shows it itself.
    if (m_hasHostAction)
        emit openBlockingRequested();
    else
        setShowFocus(true);
}
