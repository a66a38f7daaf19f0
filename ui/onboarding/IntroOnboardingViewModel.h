#pragma once

#include "account/MacAppState.h"
#include "account/MacOnboardingDraft.h"
#include "engine/BlocklistApp.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the first-run flow: the frame (step, progress, back, the
// Continue button's title, skipping, step analytics, completion) and every
// rule of its seven screens. The answers live in the onboarding draft; the
// screen state that is not an answer (search text, previewed house stage,
// focus of the free-text field) lives here and starts over with each flow.
class IntroOnboardingViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(MacAppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(MacOnboardingDraft* draft READ draft CONSTANT)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
    Q_PROPERTY(QString counterText READ counterText NOTIFY stepChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY stepChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY stepChanged)
    Q_PROPERTY(double glowOpacity READ glowOpacity NOTIFY stepChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY continueTitleChanged)
    Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY isCompletedChanged)

    Q_PROPERTY(QVariantList painOptions READ painOptions CONSTANT)
    Q_PROPERTY(QVariantList heardOptions READ heardOptions CONSTANT)
    Q_PROPERTY(QVariantList houseStages READ houseStages CONSTANT)
    Q_PROPERTY(QStringList whySuggestions READ whySuggestions CONSTANT)
    Q_PROPERTY(QVariantList explainerRows READ explainerRows CONSTANT)

    Q_PROPERTY(QString hoursText READ hoursText NOTIFY hoursChanged)
    Q_PROPERTY(QString yearsLostText READ yearsLostText NOTIFY hoursChanged)
    Q_PROPERTY(QString wonBackText READ wonBackText NOTIFY hoursChanged)
    Q_PROPERTY(QString daysSentence READ daysSentence NOTIFY hoursChanged)
    Q_PROPERTY(QString planSubtitle READ planSubtitle NOTIFY hoursChanged)

    Q_PROPERTY(QString appSearch READ appSearch WRITE setAppSearch NOTIFY appSearchChanged)
    Q_PROPERTY(QVariantList filteredApps READ filteredAppsList NOTIFY appsChanged)
    Q_PROPERTY(QString selectedBadge READ selectedBadge NOTIFY appsChanged)
    Q_PROPERTY(QString exampleAppId READ exampleAppId NOTIFY appsChanged)
    Q_PROPERTY(QString exampleLine READ exampleLine NOTIFY appsChanged)

    Q_PROPERTY(bool otherHeardFocused READ otherHeardFocused WRITE setOtherHeardFocused NOTIFY otherHeardFocusedChanged)
    Q_PROPERTY(int selectedHouseStageIndex READ selectedHouseStageIndex WRITE selectHouseStage NOTIFY
            selectedHouseStageChanged)
    Q_PROPERTY(QVariantMap selectedStage READ selectedStage NOTIFY selectedHouseStageChanged)
    Q_PROPERTY(bool revealHouses READ revealHouses WRITE setRevealHouses NOTIFY revealHousesChanged)
public:
    static constexpr int kTotalSteps = 7;

    explicit IntroOnboardingViewModel(QObject* parent = nullptr);
    ~IntroOnboardingViewModel() override;

    void classBegin() override;
    void componentComplete() override { }

    MacAppState* appState() const { return m_appState; }
    void setAppState(MacAppState* state);
    MacOnboardingDraft* draft() const;

    int step() const { return m_step; }
    int totalSteps() const { return kTotalSteps; }
    QString counterText() const;
    double progressFraction() const { return double(m_step + 1) / kTotalSteps; }
    bool showsBack() const { return m_step > 0; }
    bool showsSkip() const { return m_step == 2 || m_step == 4 || m_step == 5; }
    double glowOpacity() const { return m_step == kTotalSteps - 1 ? 0.16 : 0.10; }
    QString continueTitle() const;
    bool isCompleted() const { return m_completed; }

    QVariantList painOptions() const;
    QVariantList heardOptions() const;
    QVariantList houseStages() const;
    QStringList whySuggestions() const;
    QVariantList explainerRows() const;

    // The flow coming on screen: start and step analytics, and a scan of the
    // installed apps when none are known yet (steps 2 and 3 need them).
    Q_INVOKABLE void start();
    // Continue and "Skip for now": one step on, or on the last step the
    // completion, which runs once however often it is asked for.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void goBack();

    Q_INVOKABLE void togglePain(const QString& id, bool wasSelected);

    QString hoursText() const { return hoursText(hours()); }
    QString yearsLostText() const { return yearsLostText(hours()); }
    QString wonBackText() const;
    QString daysSentence() const;
    QString planSubtitle() const;
    static QString hoursText(double hours);
    static QString yearsLostText(double hours);

    QString appSearch() const { return m_appSearch; }
    void setAppSearch(const QString& text);
    // Installed apps in the order the first-apps screen lists them: featured
    // first, then web apps, then by name; one per name; narrowed by the search.
    static QList<BlocklistApp> filteredApps(QList<BlocklistApp> installed, const QString& search);
    QList<BlocklistApp> filteredApps() const;
    QVariantList filteredAppsList() const;
    QString selectedBadge() const;
    Q_INVOKABLE void toggleDraftApp(const QString& id, bool wasSelected);
    Q_INVOKABLE static int appListHeight(double stepAreaHeight);

    // The explainer's example: the first picked app, else an installed
    // browser, else none ("Distracting App").
    std::optional<BlocklistApp> exampleApp() const;
    QString exampleAppId() const;
    QString exampleLine() const;

    Q_INVOKABLE void pickWhySuggestion(const QString& text);
    // A chip is marked only while the answer is exactly its text: a trailing
    // space or another case unmarks it.
    Q_INVOKABLE bool isSuggestionPicked(const QString& text) const { return draft()->personalWhy() == text; }
    Q_INVOKABLE static int suggestionColumns(double width);

    bool otherHeardFocused() const { return m_otherHeardFocused; }
    void setOtherHeardFocused(bool focused);
    Q_INVOKABLE void selectHeardOption(const QString& id, bool wasSelected);

    int selectedHouseStageIndex() const { return m_selectedHouseStageIndex; }
    void selectHouseStage(int index);
    QVariantMap selectedStage() const;
    bool revealHouses() const { return m_revealHouses; }
    void setRevealHouses(bool reveal);
    Q_INVOKABLE static int previewSize(double stepAreaHeight);

signals:
    void appStateChanged();
    void stepChanged();
    void continueTitleChanged();
    void isCompletedChanged();
    void hoursChanged();
    void appSearchChanged();
    void appsChanged();
    void otherHeardFocusedChanged();
    void selectedHouseStageChanged();
    void revealHousesChanged();

private:
    double hours() const;
    void setStep(int step);

    QPointer<MacAppState> m_appState;
    int m_step = 0;
    bool m_completed = false;
    QString m_appSearch;
    bool m_otherHeardFocused = false;
    int m_selectedHouseStageIndex = 4;
    bool m_revealHouses = false;
};
