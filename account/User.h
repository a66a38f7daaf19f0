#pragma once

#include "account/PastStreak.h"
#include "account/RecordFields.h"

#include "account/cloud/DocumentSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The account's record. Its home is the cloud document users/<uid>; a local
// guest keeps it as JSON in the settings store. Field names are the coding
// keys of both forms.
struct User {
    // The field names that code outside this type writes or reads by name.
    static inline const QString kAdultDaysPerWeekKey = QStringLiteral("adultDaysPerWeek");
    static inline const QString kAdultHoursPerDayKey = QStringLiteral("adultHoursPerDay");
    static inline const QString kBlockedCountKey = QStringLiteral("blockedCount");
    static inline const QString kCreatedAtKey = QStringLiteral("createdAt");
    static inline const QString kDisplayNameKey = QStringLiteral("displayName");
    static inline const QString kEmailKey = QStringLiteral("email");
    static inline const QString kHasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");
    static inline const QString kHeardAboutUsDetailKey = QStringLiteral("heardAboutUsDetail");
    static inline const QString kHeardAboutUsSourceKey = QStringLiteral("heardAboutUsSource");
    static inline const QString kHoursPerDayKey = QStringLiteral("hoursPerDay");
    static inline const QString kHouseFloorDayKey = QStringLiteral("houseFloorDay");
    static inline const QString kOnboardingProtectedGoalsKey = QStringLiteral("onboardingProtectedGoals");
    static inline const QString kOnboardingStrongestPullsKey = QStringLiteral("onboardingStrongestPulls");
    static inline const QString kOnboardingWeakMomentsKey = QStringLiteral("onboardingWeakMoments");
    static inline const QString kPastStreaksKey = QStringLiteral("pastStreaks");
    static inline const QString kPersonalReasonKey = QStringLiteral("personalReason");
    static inline const QString kReasonDateKey = QStringLiteral("reasonDate");
    static inline const QString kReasonSignatureKey = QStringLiteral("reasonSignature");
    static inline const QString kStreakStartDateKey = QStringLiteral("streakStartDate");
    static inline const QString kStrictModeEnabledKey = QStringLiteral("strictModeEnabled");
    static inline const QString kTimesPerWeekKey = QStringLiteral("timesPerWeek");
    static inline const QString kVpnEnabledKey = QStringLiteral("vpnEnabled");

    std::optional<QString> id; // the document's identifier, never a field of the document
    QString email;
    std::optional<QString> displayName;
    std::optional<qint64> age;
    QDateTime createdAt;
    QDateTime streakStartDate;
    bool strictModeEnabled = false;
    bool vpnEnabled = false;
    qint64 blockedCount = 0;
    std::optional<double> hoursPerDay;
    std::optional<double> timesPerWeek;
    std::optional<double> adultHoursPerDay;
    std::optional<double> adultDaysPerWeek;
    std::optional<QString> personalReason;
    std::optional<QString> reasonSignature;
    std::optional<QDateTime> reasonDate;
    std::optional<QList<PastStreak>> pastStreaks;
    std::optional<bool> assessmentAvoidsBoredom;
    std::optional<bool> assessmentAvoidsStress;
    std::optional<bool> assessmentAvoidsFeeling;
    std::optional<bool> assessmentMoreExtreme;
    std::optional<bool> assessmentPreviousAttempts;
    std::optional<qint64> assessmentStartAge;
    std::optional<QStringList> assessmentSymptoms;
    std::optional<bool> hasCompletedOnboarding;
    std::optional<bool> passcodeEnabled;
    std::optional<bool> deletionProtectionEnabled;
    std::optional<QString> heardAboutUsSource;
    std::optional<QString> heardAboutUsDetail;
    std::optional<QStringList> onboardingProtectedGoals;
    std::optional<QStringList> onboardingWeakMoments;
    std::optional<QStringList> onboardingStrongestPulls;
    std::optional<bool> isInCooldown;
    std::optional<QDateTime> cooldownEndTime;
    std::optional<QDateTime> lastActive;
    std::optional<bool> appBlockingEnabled;
    std::optional<qint64> appBlockingCount;
    std::optional<bool> isInAppBlockingCooldown;
    std::optional<bool> appBlockingScheduled;
    std::optional<qint64> appBlockingStartHour;
    std::optional<qint64> appBlockingEndHour;
    std::optional<QList<qint64>> appBlockingDays;
    std::optional<qint64> appBlockingStreakDays;
    std::optional<bool> appBlockingProtectedToday;
    std::optional<QDateTime> lastAppBlockingProtectedDate;
    std::optional<qint64> totalAppBlockingProtectedDays;
    std::optional<QDateTime> strictModeEndDate;
    std::optional<QDateTime> emergencyPassUsedDate;
    std::optional<qint64> emergencyPassCount;
    std::optional<qint64> streakShields;
    std::optional<qint64> shieldsUsed;
    std::optional<qint64> lastShieldEarnedDay;
    std::optional<qint64> houseFloorDay;

    bool operator==(const User&) const = default;

    // Whole days since the current streak began (never below 0).
    qint64 streakDays(const QDateTime& now) const;
    qint64 streakDays() const;

    // The cloud document form: `id` comes from the document's path and is
    // never written; dates are timestamps; absent fields are left out.
    static std::optional<User> fromDocument(const QString& documentId, const QVariantMap& data);
    // Nothing for a missing document or one that does not decode.
    static std::optional<User> fromSnapshot(const cloud::DocumentSnapshot& snapshot);
    QVariantMap toDocument() const;

    // The local JSON copy: the same keys plus "id" as a text field; dates
    // are seconds since 2001-01-01 UTC.
    static std::optional<User> fromLocalJson(const QByteArray& json);
    QByteArray toLocalJson() const;

    static std::optional<User> fromMap(const QVariantMap& data, RecordFields::Form form);
    QVariantMap toMap(RecordFields::Form form) const;
};
