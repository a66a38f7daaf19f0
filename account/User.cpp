#include "User.h"

#include "platform/Clock.h"

#include <variant>

namespace {

using Member = std::variant<QString User::*, std::optional<QString> User::*, qint64 User::*,
    std::optional<qint64> User::*, bool User::*, std::optional<bool> User::*, std::optional<double> User::*,
    QDateTime User::*, std::optional<QDateTime> User::*, std::optional<QStringList> User::*,
    std::optional<QList<qint64>> User::*, std::optional<QList<PastStreak>> User::*>;

// The variant remembers the member's type, and std::visit uses it to choose the matching
// RecordFields::read overload at compile time. A member of a new type needs an alternative in
// Member, a way to be read in fromMap and, if a plain QVariant does not suit it, a branch in
// plainValue.
struct Field {
    const char* key;
    Member member;
};

// Every field but `id`, in declaration order; decoding walks them in this
// order and ignores any other key of the document.
const Field kFields[] = {
    { "email", &User::email },
    { "displayName", &User::displayName },
    { "age", &User::age },
    { "createdAt", &User::createdAt },
    { "streakStartDate", &User::streakStartDate },
    { "strictModeEnabled", &User::strictModeEnabled },
    { "vpnEnabled", &User::vpnEnabled },
    { "blockedCount", &User::blockedCount },
    { "hoursPerDay", &User::hoursPerDay },
    { "timesPerWeek", &User::timesPerWeek },
    { "adultHoursPerDay", &User::adultHoursPerDay },
    { "adultDaysPerWeek", &User::adultDaysPerWeek },
    { "personalReason", &User::personalReason },
    { "reasonSignature", &User::reasonSignature },
    { "reasonDate", &User::reasonDate },
    { "pastStreaks", &User::pastStreaks },
    { "assessmentAvoidsBoredom", &User::assessmentAvoidsBoredom },
    { "assessmentAvoidsStress", &User::assessmentAvoidsStress },
    { "assessmentAvoidsFeeling", &User::assessmentAvoidsFeeling },
    { "assessmentMoreExtreme", &User::assessmentMoreExtreme },
    { "assessmentPreviousAttempts", &User::assessmentPreviousAttempts },
    { "assessmentStartAge", &User::assessmentStartAge },
    { "assessmentSymptoms", &User::assessmentSymptoms },
    { "hasCompletedOnboarding", &User::hasCompletedOnboarding },
    { "passcodeEnabled", &User::passcodeEnabled },
    { "deletionProtectionEnabled", &User::deletionProtectionEnabled },
    { "heardAboutUsSource", &User::heardAboutUsSource },
    { "heardAboutUsDetail", &User::heardAboutUsDetail },
    { "onboardingProtectedGoals", &User::onboardingProtectedGoals },
    { "onboardingWeakMoments", &User::onboardingWeakMoments },
    { "onboardingStrongestPulls", &User::onboardingStrongestPulls },
    { "isInCooldown", &User::isInCooldown },
    { "cooldownEndTime", &User::cooldownEndTime },
    { "lastActive", &User::lastActive },
    { "appBlockingEnabled", &User::appBlockingEnabled },
    { "appBlockingCount", &User::appBlockingCount },
    { "isInAppBlockingCooldown", &User::isInAppBlockingCooldown },
    { "appBlockingScheduled", &User::appBlockingScheduled },
    { "appBlockingStartHour", &User::appBlockingStartHour },
    { "appBlockingEndHour", &User::appBlockingEndHour },
    { "appBlockingDays", &User::appBlockingDays },
    { "appBlockingStreakDays", &User::appBlockingStreakDays },
    { "appBlockingProtectedToday", &User::appBlockingProtectedToday },
    { "lastAppBlockingProtectedDate", &User::lastAppBlockingProtectedDate },
    { "totalAppBlockingProtectedDays", &User::totalAppBlockingProtectedDays },
    { "strictModeEndDate", &User::strictModeEndDate },
    { "emergencyPassUsedDate", &User::emergencyPassUsedDate },
    { "emergencyPassCount", &User::emergencyPassCount },
    { "streakShields", &User::streakShields },
    { "shieldsUsed", &User::shieldsUsed },
    { "lastShieldEarnedDay", &User::lastShieldEarnedDay },
    { "houseFloorDay", &User::houseFloorDay },
};

// toMap asks this to decide whether a member has to be tested for a value before it is written.
template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

// Dates and past streaks look different in the two forms, so the form is passed down to them.
// Lists of numbers are rebuilt as a QVariantList; the remaining types go into the variant
// unchanged.
template <typename T> QVariant plainValue(const T& value, RecordFields::Form form)
{
    if constexpr (std::is_same_v<T, QDateTime>) {
        return RecordFields::dateValue(value, form);
    } else if constexpr (std::is_same_v<T, QList<qint64>>) {
        QVariantList list;
        for (qint64 n : value)
            list.append(n);
        return list;
    } else if constexpr (std::is_same_v<T, QList<PastStreak>>) {
        QVariantList list;
        for (const PastStreak& s : value)
            list.append(s.toMap(form));
        return list;
    } else {
        return QVariant::fromValue(value);
    }
}

} // namespace

qint64 User::streakDays(const QDateTime& now) const
{
    // Counts whole blocks of 86,400,000 ms, truncated toward zero: 47 h 59 min is 172,740,000 ms
    // and gives 1. A start in the future gives a quotient of zero or below and so 0. The house
    // floor is not added here, unlike in streakcount::streakDays.
    const qint64 days = streakStartDate.msecsTo(now) / 86400000;
    return days < 1 ? 0 : days;
}

qint64 User::streakDays() const { return streakDays(platform::Clock::now()); }

std::optional<User> User::fromMap(const QVariantMap& data, RecordFields::Form form)
{
    const RecordFields fields(data, form);
    User user;
    for (const Field& field : kFields) {
        const bool ok = std::visit(
            [&](auto member) -> bool {
                using T = std::remove_reference_t<decltype(user.*member)>;
                if constexpr (std::is_same_v<T, std::optional<QList<PastStreak>>>) {
                    QList<PastStreak> streaks;
                    // The list is optional, so readMaps also succeeds when it is missing and
                    // presence is asked separately: a missing list stays absent, while a stored
                    // empty list becomes a present, empty one. An entry that does not decode fails
                    // the list and with it the record.
                    const bool present = fields.raw(field.key).has_value();
                    const bool read = fields.readMaps(field.key, false, [&](const QVariantMap& map) {
                        auto streak = PastStreak::fromMap(map, form);
                        if (streak)
                            streaks.append(*streak);
                        return streak.has_value();
                    });
                    if (read && present)
                        user.*member = streaks;
                    return read;
                } else {
                    return fields.read(field.key, user.*member);
                }
            },
            field.member);
        // One field that cannot be read rejects the whole record, so a caller never receives a
        // half-filled user.
        if (!ok)
            return std::nullopt;
    }
    // In the document form the id is left empty here, and fromDocument sets it from its argument.
    if (form == RecordFields::Form::LocalJson && !fields.read("id", user.id))
        return std::nullopt;
    return user;
}

QVariantMap User::toMap(RecordFields::Form form) const
{
    QVariantMap map;
    if (form == RecordFields::Form::LocalJson && id)
        map.insert("id", *id);
    for (const Field& field : kFields) {
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (IsOptional<T>::value) {
                    // An absent optional leaves its key out instead of writing a null, so merging
                    // this map into a stored document does not touch a value kept there under that
                    // key.
                    if (value)
                        map.insert(QLatin1String(field.key), plainValue(*value, form));
                } else {
                    map.insert(QLatin1String(field.key), plainValue(value, form));
                }
            },
            field.member);
    }
    return map;
}

std::optional<User> User::fromDocument(const QString& documentId, const QVariantMap& data)
{
    auto user = fromMap(data, RecordFields::Form::Document);
    if (user)
        user->id = documentId;
    return user;
}

std::optional<User> User::fromSnapshot(const cloud::DocumentSnapshot& snapshot)
{
    if (!snapshot.exists())
        return std::nullopt;
    return fromDocument(snapshot.documentId(), snapshot.data());
}

QVariantMap User::toDocument() const { return toMap(RecordFields::Form::Document); }

std::optional<User> User::fromLocalJson(const QByteArray& json)
{
    bool ok = false;
    const QVariantMap map = RecordFields::mapFromJson(json, &ok);
    if (!ok)
        return std::nullopt;
    return fromMap(map, RecordFields::Form::LocalJson);
}

QByteArray User::toLocalJson() const { return RecordFields::jsonFromMap(toMap(RecordFields::Form::LocalJson)); }
