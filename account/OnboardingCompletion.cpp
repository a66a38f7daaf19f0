/*
 * Carries the finished onboarding answers to their destinations. run() starts the adult-site
 * protection without waiting for it, then saves the personal reason, then hands the rest to
 * uploadOnboardingAnswers(), which logs the source event, makes sure there is a cloud user and
 * merges the map built by documentFields() into that user's record. The source event comes before
 * the sign-in check, so it is logged for local guests too.
 */
#include "OnboardingCompletion.h"

#include "account/CloudAnalyticsSink.h"
#include "account/MacLocalProfile.h"
#include "account/PlatformIdentity.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/FieldValue.h"
#include "engine/MacContentProtectionManager.h"
#include "platform/Clock.h"
#include "platform/StartDetached.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcOnboardingCompletion, "com.quorvanel.OnboardingCompletion")

QString versionText(const QVariant& value)
{
    // An unset property is an invalid QVariant, whose text is empty, so it is reported as "?".
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

// The answers are taken by value because the coroutine still reads them after its first
// suspension, when a caller's object could be gone.
QCoro::Task<> OnboardingCompletion::run(OnboardingAnswers answers)
{
    // The switch on the first-apps screen promises that adult sites get
    // blocked; storing the wish alone would break that promise. The switch's
    // own rules (and the filter set-up screen after onboarding) apply.
    auto& protection = MacContentProtectionManager::shared();
    if (answers.wantsAdultSites && !protection.isEnabled())
        platform::startDetached(protection.enable(), &protection);

    if (!answers.personalWhy.isEmpty())
        co_await MacLocalProfile::shared().saveReason(answers.personalWhy, UserManager::shared());
    // A QSet has no fixed order, so the order of this list carries no meaning.
    QStringList pains(answers.selectedPains.begin(), answers.selectedPains.end());
    co_await uploadOnboardingAnswers(
        answers.heardAboutUs, answers.heardAboutUsOther, answers.personalWhy, answers.dailyHoursLost, pains);
}

QVariantMap OnboardingCompletion::documentFields(const QString& heardAbout, const QString& heardAboutOther,
    const QString& reason, double hoursPerDay, const QStringList& pains, const QDateTime& now)
{
    // These fields are written on every completion. The build number is a property of the
    // application object, hence the check that one exists; the version is static and needs none.
    QVariantMap fields {
        { User::kHasCompletedOnboardingKey, true },
        { User::kHoursPerDayKey, hoursPerDay },
        { QStringLiteral("macPainPoints"), pains },
        { QStringLiteral("platform"), PlatformIdentity::name() },
        { QStringLiteral("appVersion"), versionText(QCoreApplication::applicationVersion()) },
        { QStringLiteral("appBuild"),
            versionText(
                QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber") : QVariant()) },
        { QStringLiteral("lastActiveAt"), cloud::FieldValue::serverTimestamp() },
    };
    // An empty reason adds neither key, so the merge leaves a reason and date already in the
    // record untouched.
    if (!reason.isEmpty()) {
        fields.insert(User::kPersonalReasonKey, reason);
        fields.insert(User::kReasonDateKey, now);
    }
    if (!heardAbout.isEmpty()) {
        fields.insert(User::kHeardAboutUsSourceKey, heardAbout);
        fields.insert(QStringLiteral("heardAboutUsAt"), cloud::FieldValue::serverTimestamp());
        // The detail belongs to "other" alone. For any other source the key is sent as a deletion,
        // because a merge that merely left it out would keep the text of an earlier "other"
        // answer.
        const bool detailed = heardAbout == QLatin1String("other") && !heardAboutOther.isEmpty();
        fields.insert(
            User::kHeardAboutUsDetailKey, detailed ? QVariant(heardAboutOther) : cloud::FieldValue::fieldDelete());
    }
    return fields;
}

QCoro::Task<> OnboardingCompletion::uploadOnboardingAnswers(
    QString heardAbout, QString heardAboutOther, QString reason, double hoursPerDay, QStringList pains)
{
    if (!heardAbout.isEmpty()) {
        QVariantMap parameters { { QStringLiteral("source"), heardAbout },
            { QStringLiteral("platform"), PlatformIdentity::name() } };
        // Only the event's detail is cut: of a text of 140 characters the event carries the first
        // 100, while the record gets all 140.
        if (heardAbout == QLatin1String("other") && !heardAboutOther.isEmpty())
            parameters.insert(QStringLiteral("detail"), heardAboutOther.left(kDetailLimit));
        CloudAnalyticsSink::logEvent(QStringLiteral("acquisition_source_selected"), parameters);
    }

    QPointer<cloud::AuthClient> auth = &cloud::CloudBackend::shared().auth();
    // A user who is already signed in skips the sign-in and sync below.
    std::optional<cloud::AuthUser> user = auth ? auth->currentUser() : std::nullopt;
    if (!user) {
        try {
            co_await UserManager::shared().ensureSignedInAndSync(false);
        } catch (...) {
            // Whatever went wrong, only a cloud user decides what follows.
        }
        // The client and user are fetched again because the sign-in above suspended this coroutine
        // and may have changed both.
        auth = &cloud::CloudBackend::shared().auth();
        user = auth ? auth->currentUser() : std::nullopt;
    }
    if (!user)
        co_return; // a local guest has no cloud record to write to

    const QVariantMap fields
        = documentFields(heardAbout, heardAboutOther, reason, hoursPerDay, pains, platform::Clock::now());
    QPointer<cloud::DocumentStore> db = &cloud::CloudBackend::shared().database();
    // The last argument asks for a merge, which keeps the record's other fields. A failed write is
    // logged and goes no further.
    const auto written = co_await db->setData(QStringLiteral("users/") + user->uid, fields, true);
    if (!written)
        qCInfo(lcOnboardingCompletion).noquote()
            << QStringLiteral("Onboarding answers not written: ") + written.error().localizedDescription();
}
