#pragma once

#include "account/OnboardingAnswers.h"

#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

// What happens to the first-run answers once the user confirmed the last
// screen: the commitment becomes the personal note, the acquisition source
// goes to cloud analytics, the answers are merged into the account's record,
// and the wish to block adult sites turns that protection on. Never shows
// anything and never fails: the answers stay in the settings store whatever
// the cloud does.
class OnboardingCompletion {
public:
    static constexpr int kDetailLimit = 100;

    // `answers` are the trimmed snapshot taken at completion.
    static QCoro::Task<> run(OnboardingAnswers answers);

    static QCoro::Task<> uploadOnboardingAnswers(
        QString heardAbout, QString heardAboutOther, QString reason, double hoursPerDay, QStringList pains);

    // The fields merged into users/<uid>; `now` dates the reason.
    static QVariantMap documentFields(const QString& heardAbout, const QString& heardAboutOther, const QString& reason,
        double hoursPerDay, const QStringList& pains, const QDateTime& now);
};
