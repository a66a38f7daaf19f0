/*
 * Builds a snapshot of the onboarding answers from the settings store and reduces the two
 * heard-about fields to one text. Reading writes nothing back, so a default used here is not
 * stored.
 */
#include "OnboardingAnswers.h"

#include "platform/UserDefaults.h"

namespace {

QSet<QString> stringSet(const platform::UserDefaults& defaults, const QString& key)
{
    const QStringList list = defaults.stringListForKey(key);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

OnboardingAnswers OnboardingAnswers::fromDefaults()
{
    const auto& defaults = platform::UserDefaults::standard();
    OnboardingAnswers answers;
    answers.selectedPains = stringSet(defaults, kPainsKey);
    answers.dailyHoursLost = defaults.numberValue(kHoursKey).value_or(2.5);
    answers.draftAppBundleIDs = stringSet(defaults, kDraftAppsKey);
    const auto adultType = defaults.typeOf(kWantsAdultKey);
    using Type = platform::UserDefaults::Type;
    // The type is checked before the read so that a missing or text value leaves the default true
    // in place.
    if (adultType == Type::Bool || adultType == Type::Integer || adultType == Type::Double)
        answers.wantsAdultSites = defaults.boolForKey(kWantsAdultKey);
    answers.personalWhy = defaults.stringForKey(kWhyKey);
    answers.heardAboutUs = defaults.stringForKey(kHeardAboutKey);
    answers.heardAboutUsOther = defaults.stringForKey(kHeardAboutOtherKey);
    return answers;
}

QString OnboardingAnswers::heardAboutForUpload() const
{
    const QString answer = heardAboutUs.trimmed();
    if (answer != QLatin1String("other"))
        return answer;
    // With the answer "other", the text "  podcast " gives "other: podcast" and blanks alone give
    // "other"; text left beside a different answer is ignored.
    const QString other = heardAboutUsOther.trimmed();
    return other.isEmpty() ? answer : QStringLiteral("other: ") + other;
}
