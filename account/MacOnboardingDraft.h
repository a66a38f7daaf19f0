#pragma once

#include "account/OnboardingAnswers.h"
#include "engine/BlocklistApp.h"

#include <QObject>
#include <QStringList>

// The first-run answers while the user gives them. Every answer is written to
// the settings store the moment it is set, so an onboarding interrupted by a
// quit or a crash comes back with its answers; no key is ever removed, the
// answers stay after completion. One instance per window process.
class MacOnboardingDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList selectedPains READ selectedPainsList WRITE setSelectedPainsList NOTIFY selectedPainsChanged)
    Q_PROPERTY(double dailyHoursLost READ dailyHoursLost WRITE setDailyHoursLost NOTIFY dailyHoursLostChanged)
    Q_PROPERTY(QStringList draftAppBundleIDs READ draftAppBundleIDsList WRITE setDraftAppBundleIDsList NOTIFY
            draftAppBundleIDsChanged)
    Q_PROPERTY(bool wantsAdultSites READ wantsAdultSites WRITE setWantsAdultSites NOTIFY wantsAdultSitesChanged)
    Q_PROPERTY(QString personalWhy READ personalWhy WRITE setPersonalWhy NOTIFY personalWhyChanged)
    Q_PROPERTY(QString heardAboutUs READ heardAboutUs WRITE setHeardAboutUs NOTIFY heardAboutUsChanged)
    Q_PROPERTY(
        QString heardAboutUsOther READ heardAboutUsOther WRITE setHeardAboutUsOther NOTIFY heardAboutUsOtherChanged)
    Q_PROPERTY(int daysBackPerYear READ daysBackPerYear NOTIFY dailyHoursLostChanged)
    Q_PROPERTY(QString reclaimedTimeText READ reclaimedTimeText NOTIFY dailyHoursLostChanged)
public:
    static inline const QString kAppliedKey = QStringLiteral("mac.onboarding.draftApplied.v1");

    static MacOnboardingDraft& shared();

    // Reads every answer from the store again, as creation does (tests switch
    // the store under the one instance).
    void reload();

    const OnboardingAnswers& answers() const { return m_answers; }

    QSet<QString> selectedPains() const { return m_answers.selectedPains; }
    QStringList selectedPainsList() const;
    void setSelectedPains(const QSet<QString>& pains);
    void setSelectedPainsList(const QStringList& pains);
    double dailyHoursLost() const { return m_answers.dailyHoursLost; }
    void setDailyHoursLost(double hours);
    QSet<QString> draftAppBundleIDs() const { return m_answers.draftAppBundleIDs; }
    QStringList draftAppBundleIDsList() const;
    void setDraftAppBundleIDs(const QSet<QString>& ids);
    void setDraftAppBundleIDsList(const QStringList& ids);
    bool wantsAdultSites() const { return m_answers.wantsAdultSites; }
    void setWantsAdultSites(bool wants);
    QString personalWhy() const { return m_answers.personalWhy; }
    void setPersonalWhy(const QString& why);
    QString heardAboutUs() const { return m_answers.heardAboutUs; }
    void setHeardAboutUs(const QString& id);
    QString heardAboutUsOther() const { return m_answers.heardAboutUsOther; }
    void setHeardAboutUsOther(const QString& text);

    // The picked apps the engine can resolve; unknown ids are left out.
    QList<BlocklistApp> draftApps() const;
    int daysBackPerYear() const { return daysBackPerYear(m_answers.dailyHoursLost); }
    QString reclaimedTimeText() const { return reclaimedTimeText(m_answers.dailyHoursLost); }
    QString heardAboutForUpload() const { return m_answers.heardAboutForUpload(); }

    // Half the daily hours over a year in whole days, never below 1.
    static int daysBackPerYear(double hoursPerDay);
    // Half of 55 years at this rate: "%.1f years" from one year on, else the
    // days figure with " days/yr". Always with a full stop as decimal point.
    static QString reclaimedTimeText(double hoursPerDay);

    // Puts the picked apps on the blocklist once after each completion. The
    // flag is set before any app is applied, so a run cut short is never
    // repeated and an app the user removes later does not come back.
    void applyToBlocklistIfNeeded();

    // Marks the picked apps as still to apply, then starts the completion
    // with a trimmed snapshot of the answers and returns at once.
    void finish();

signals:
    void selectedPainsChanged();
    void dailyHoursLostChanged();
    void draftAppBundleIDsChanged();
    void wantsAdultSitesChanged();
    void personalWhyChanged();
    void heardAboutUsChanged();
    void heardAboutUsOtherChanged();
    // The completion started by finish() has ended (whatever it managed).
    void completionFinished();

private:
    MacOnboardingDraft();

    OnboardingAnswers m_answers;
};
