#pragma once

#include <QSet>
#include <QString>

// The first-run answers that analytics report when onboarding completes, as
// the onboarding draft keeps them in the settings store. Read-only here: the
// onboarding flow is their one writer.
struct OnboardingAnswers {
    static inline const QString kPainsKey = QStringLiteral("mac.onboarding.pains.v1");
    static inline const QString kHoursKey = QStringLiteral("mac.onboarding.dailyHours.v1");
    static inline const QString kDraftAppsKey = QStringLiteral("mac.onboarding.draftAppIDs.v1");
    static inline const QString kWantsAdultKey = QStringLiteral("mac.onboarding.wantsAdult.v1");
    static inline const QString kWhyKey = QStringLiteral("mac.onboarding.why.v1");
    static inline const QString kHeardAboutKey = QStringLiteral("mac.onboarding.heardAbout.v1");
    static inline const QString kHeardAboutOtherKey = QStringLiteral("mac.onboarding.heardAboutOther.v1");

    QSet<QString> selectedPains;
    double dailyHoursLost = 2.5;
    QSet<QString> draftAppBundleIDs;
    bool wantsAdultSites = true;
    QString personalWhy;
    QString heardAboutUs;
    QString heardAboutUsOther;

    // The stored answers; a missing or unusable value gives the default above.
    static OnboardingAnswers fromDefaults();

    // The heard-about answer as reported: trimmed, or "other: <free text>"
    // when the answer is "other" and the free text is not blank.
    QString heardAboutForUpload() const;
};
