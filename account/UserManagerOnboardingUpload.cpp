/*
 * Gathers onboarding answers from local storage and merges them into the signed-in account's
 * record. A local guest's answers are first queued as a pending dictionary; the upload prefers
 * that dictionary and otherwise builds a profile from the local settings. The pending copy is
 * dropped and the uploaded marker set only after the write succeeds, so a failed upload can be
 * tried again. The same build and system fields go out with the answers or, through stampUser, on
 * their own.
 */
#include "UserManager.h"

#include "account/PlatformIdentity.h"
#include "account/StoredDictionary.h"
#include "account/cloud/AuthClient.h"
#include "account/cloud/DocumentStore.h"
#include "account/cloud/FieldValue.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

// The onboarding answers and the build that wrote them, uploaded into the
// account's record once there is an account to hold them.

namespace {

// An unset property arrives as an invalid QVariant, whose text is empty, so it also becomes "?".
QString bundleText(const QVariant& value)
{
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("?") : text;
}

// The version texts stamped into the user document; "?" when the build did
// not set them.
QString appVersion() { return bundleText(QCoreApplication::applicationVersion()); }

// The build number is a property of the application object, which may not exist yet; that case
// gives "?" as well.
QString appBuild()
{
    return bundleText(
        QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber") : QVariant());
}

// The build and system that last wrote the record, with the community
// fields this version no longer keeps removed.
QVariantMap stampFields()
{
    QVariantMap fields {
        { QStringLiteral("appVersion"), appVersion() },
        { QStringLiteral("appBuild"), appBuild() },
        { QStringLiteral("platform"), PlatformIdentity::name() },
        { QStringLiteral("platformVersion"), PlatformIdentity::systemVersion() },
    };
    // A delete marker removes the field from the stored document when merged, which leaving the
    // field out would not do.
    for (const char* retired : { "communityEnabled", "communityAnonName", "friendIds" })
        fields.insert(QLatin1String(retired), cloud::FieldValue::fieldDelete());
    return fields;
}

} // namespace

// Returns nothing until onboarding is completed locally, so half-finished answers are not
// uploaded. Answers that are absent or of another type are left out of the map, and the merge then
// does not touch those fields.
std::optional<QVariantMap> UserManager::localOnboardingProfile()
{
    const auto user = authUser();
    if (!hasCompletedLocalOnboarding(user ? std::optional<QString>(user->uid) : std::nullopt))
        return std::nullopt;
    auto& store = defaults();
    QVariantMap profile { { User::kHasCompletedOnboardingKey, true } };
    const std::pair<QString, QString> numbers[] = {
        { User::kHoursPerDayKey, kOnboardingAppHoursPerDayKey },
        { User::kTimesPerWeekKey, QStringLiteral("onboardingAppDaysPerWeek") },
        { User::kAdultHoursPerDayKey, QStringLiteral("onboardingAdultHoursPerDay") },
        { User::kAdultDaysPerWeekKey, QStringLiteral("onboardingAdultDaysPerWeek") },
    };
    for (const auto& [field, key] : numbers) {
        // The type is checked because reading a missing key as a number would not tell "no answer"
        // from 0. A stored integer 3 goes in as 3.0.
        const auto type = store.typeOf(key);
        if (type == platform::UserDefaults::Type::Integer || type == platform::UserDefaults::Type::Double)
            profile.insert(field, store.doubleForKey(key));
    }
    if (auto name = store.stringValue(QStringLiteral("onboardingDisplayName")); name && !name->isEmpty())
        profile.insert(User::kDisplayNameKey, *name);
    // These three use the same name in local storage and in the record, so one key serves both.
    for (const QString& key :
        { User::kOnboardingProtectedGoalsKey, User::kOnboardingWeakMomentsKey, User::kOnboardingStrongestPullsKey }) {
        if (store.typeOf(key) == platform::UserDefaults::Type::StringList)
            profile.insert(key, store.stringListForKey(key));
    }
    return profile;
}

// Saves a guest's answers for a later upload to a real account. It does nothing when no guest is
// active or the guest cannot be loaded.
void UserManager::queueGuestOnboardingProfile()
{
    if (!isLocalGuestActive())
        return;
    const auto guest = loadLocalGuest();
    if (!guest)
        return;
    // A profile already waiting is kept as it is, so repeated calls do not replace it.
    if (StoredDictionary::read(kPendingOnboardingProfileKey))
        return;
    // Skips a guest with nothing worth sending. One answer is enough: onboarding unfinished but
    // hoursPerDay at 2 is still queued, with the completed flag false.
    if (guest->hasCompletedOnboarding != true && !guest->hoursPerDay && !guest->heardAboutUsSource)
        return;

    QVariantMap profile;
    profile.insert(User::kHasCompletedOnboardingKey, guest->hasCompletedOnboarding.value_or(false));
    if (guest->displayName && !guest->displayName->isEmpty())
        profile.insert(User::kDisplayNameKey, *guest->displayName);
    if (guest->hoursPerDay)
        profile.insert(User::kHoursPerDayKey, *guest->hoursPerDay);
    if (guest->timesPerWeek)
        profile.insert(User::kTimesPerWeekKey, *guest->timesPerWeek);
    if (guest->adultHoursPerDay)
        profile.insert(User::kAdultHoursPerDayKey, *guest->adultHoursPerDay);
    if (guest->adultDaysPerWeek)
        profile.insert(User::kAdultDaysPerWeekKey, *guest->adultDaysPerWeek);
    // Signature and date belong to the reason, so they are queued only along with a reason that is
    // not empty.
    if (guest->personalReason && !guest->personalReason->isEmpty()) {
        profile.insert(User::kPersonalReasonKey, *guest->personalReason);
        if (guest->reasonSignature)
            profile.insert(User::kReasonSignatureKey, *guest->reasonSignature);
        if (guest->reasonDate)
            profile.insert(User::kReasonDateKey, *guest->reasonDate);
    }
    if (guest->heardAboutUsSource && !guest->heardAboutUsSource->isEmpty())
        profile.insert(User::kHeardAboutUsSourceKey, *guest->heardAboutUsSource);
    if (guest->heardAboutUsDetail && !guest->heardAboutUsDetail->isEmpty())
        profile.insert(User::kHeardAboutUsDetailKey, *guest->heardAboutUsDetail);
    // Only the presence of the list is tested, so an empty list is queued too, unlike an empty
    // text.
    if (guest->onboardingProtectedGoals)
        profile.insert(User::kOnboardingProtectedGoalsKey, *guest->onboardingProtectedGoals);
    if (guest->onboardingWeakMoments)
        profile.insert(User::kOnboardingWeakMomentsKey, *guest->onboardingWeakMoments);
    if (guest->onboardingStrongestPulls)
        profile.insert(User::kOnboardingStrongestPullsKey, *guest->onboardingStrongestPulls);
    profile.insert(User::kStrictModeEnabledKey, guest->strictModeEnabled);
    StoredDictionary::write(kPendingOnboardingProfileKey, profile);
}

QCoro::Task<> UserManager::uploadOnboardingProfile()
{
    const auto user = authUser();
    if (!user)
        co_return;
    const QString uid = user->uid;
    // A pending profile is uploaded even when the uploaded marker is set; the marker only stops
    // the local settings from being sent again.
    std::optional<QVariantMap> profile = StoredDictionary::read(kPendingOnboardingProfileKey);
    if (!profile) {
        if (defaults().boolValue(kOnboardingProfileUploadedKey).value_or(false))
            co_return;
        profile = localOnboardingProfile();
        if (!profile)
            co_return;
    }

    // Works on a copy, because the checks below still ask the untouched profile which answers were
    // given.
    QVariantMap fields = *profile;
    // A reason date kept as a date is written as the database's timestamp.
    if (auto date = RecordFields::toDate(fields.value(User::kReasonDateKey), RecordFields::Form::Document))
        fields.insert(User::kReasonDateKey, RecordFields::dateValue(*date, RecordFields::Form::Document));
    for (const char* retired : { "onboardingProtectedGoal", "onboardingWeakMoment", "onboardingStrongestPull",
             "onboardingIdentityGoal", "onboardingCommitmentLevel" })
        fields.insert(QLatin1String(retired), cloud::FieldValue::fieldDelete());
    // A source without a detail deletes the stored detail, so a detail from an earlier answer does
    // not end up beside the new source.
    if (profile->contains(User::kHeardAboutUsSourceKey)) {
        fields.insert(QStringLiteral("heardAboutUsAt"), cloud::FieldValue::serverTimestamp());
        if (!profile->contains(User::kHeardAboutUsDetailKey))
            fields.insert(User::kHeardAboutUsDetailKey, cloud::FieldValue::fieldDelete());
    }
    // On a shared key the inserted map wins, so the stamp replaces anything of the same name in
    // the profile.
    fields.insert(stampFields());

    if (!m_db)
        co_return;
    const auto written = co_await mergeIntoRecord(uid, fields);
    if (!written) {
        say(QStringLiteral("Onboarding profile write failed: ") + written.error().localizedDescription());
        co_return;
    }
    defaults().removeObject(kPendingOnboardingProfileKey);
    defaults().setBool(kOnboardingProfileUploadedKey, true);
    // The server fills in its timestamps, so their values are known here only after reading the
    // record back.
    co_await fetchUser(uid);
}

// Makes sure there is an account before uploading, with the loading state shown. If sign-in yields
// no user, the upload returns at once and the pending profile stays.
QCoro::Task<> UserManager::syncPendingProfile()
{
    if (!authUser())
        co_await ensureSignedInAndSync(true);
    co_await uploadOnboardingProfile();
}

// The uid is taken by value so that the coroutine owns it across the wait. A failed write is only
// logged; the caller is not told.
QCoro::Task<> UserManager::stampUser(QString uid)
{
    QPointer<cloud::DocumentStore> db = m_db;
    if (!db)
        co_return;
    const auto written = co_await mergeIntoRecord(uid, stampFields());
    if (!written)
        say(QStringLiteral("User stamp failed: ") + written.error().localizedDescription());
}
