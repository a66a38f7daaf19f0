#pragma once

#include "SheetQueue.h"
#include "StatusPill.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class QTimer;

// View model of the main window: the section shown, the blocking page over
// it, the status pill (recomputed every second while the window is shown),
// the sheets one at a time, and the start-up step that looks for the old
// hosts block and for a background blocker that is switched off.
class MainWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Section section READ section WRITE selectSection NOTIFY sectionChanged)
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles CONSTANT)
    Q_PROPERTY(bool showBlockingPage READ showBlockingPage NOTIFY showBlockingPageChanged)
    Q_PROPERTY(PillKind pillKind READ pillKind NOTIFY pillChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY pillChanged)
    Q_PROPERTY(bool pillOpensBlockingPage READ pillOpensBlockingPage NOTIFY pillChanged)
    Q_PROPERTY(bool ticking READ ticking WRITE setTicking NOTIFY tickingChanged)
    Q_PROPERTY(SheetQueue* sheets READ sheets CONSTANT)
    Q_PROPERTY(QString enforcerWarning READ enforcerWarning NOTIFY enforcerWarningChanged)
    // Why changes are not saved yet (the disk is full); empty while they are.
    Q_PROPERTY(QString storageWarning READ storageWarning NOTIFY storageWarningChanged)
    Q_PROPERTY(
        bool offersHostsCleanup READ offersHostsCleanup WRITE setOffersHostsCleanup NOTIFY offersHostsCleanupChanged)
    // The background-blocker card's fixed texts.
    Q_PROPERTY(QString warningEyebrow READ warningEyebrow CONSTANT)
    Q_PROPERTY(QString warningTitle READ warningTitle CONSTANT)
    Q_PROPERTY(QString warningOpenSettingsText READ warningOpenSettingsText CONSTANT)
    Q_PROPERTY(QString warningCloseText READ warningCloseText CONSTANT)
public:
    enum class Section { Home, Progress, Settings };
    Q_ENUM(Section)
    enum class PillKind { None, Blocking, FilterOff, Strict, ShieldOn };
    Q_ENUM(PillKind)

    struct Sources {
        std::function<StatusPill::Inputs(const QDateTime&)> pillInputs = StatusPill::read;
        std::function<QCoro::Task<bool>()> shouldOfferHostsCleanup;
        std::function<std::optional<QString>()> enforcerWarning;
        // The desktop's front-app informant needs the user (GNOME's extension).
        std::function<QCoro::Task<bool>()> offersFrontAppSetup;
        std::function<void()> dismissFrontAppSetup;
    };
    static Sources defaultSources();

    explicit MainWindowModel(QObject* parent = nullptr);
    MainWindowModel(Sources sources, QObject* parent = nullptr);

    Section section() const { return m_section; }
    static QStringList sectionTitles();
    bool showBlockingPage() const { return m_showBlockingPage; }
    PillKind pillKind() const { return m_pillKind; }
    QString pillText() const { return m_pillText; }
    bool pillOpensBlockingPage() const;
    bool ticking() const;
    void setTicking(bool value);
    SheetQueue* sheets() { return &m_sheets; }
    QString enforcerWarning() const { return m_enforcerWarning.value_or(QString()); }
    static QString storageWarning();
    bool offersHostsCleanup() const { return m_offersHostsCleanup; }
    void setOffersHostsCleanup(bool value);

    // Ctrl+1..3 and the switcher.
    Q_INVOKABLE void selectSection(Section section);
    Q_INVOKABLE void openFocusScreen();
    Q_INVOKABLE void closeFocusScreen();
    // Home, with the blocking page over it.
    Q_INVOKABLE void openQuickBlock();
    Q_INVOKABLE void pillClicked();
    // The sheet on top closed, however it was closed.
    Q_INVOKABLE void sheetClosed();
    Q_INVOKABLE void dismissEnforcerWarning();
    // Once each time the window's content comes on screen.
    Q_INVOKABLE void runStartupStep();
    QCoro::Task<> startupStep();
    Q_INVOKABLE void refreshPill();

    static QString warningEyebrow();
    static QString warningTitle();
    static QString warningOpenSettingsText();
    static QString warningCloseText();
    // The card's first button: where the agent's start entry lives.
    Q_INVOKABLE bool openLoginItemsSettings();

signals:
    void sectionChanged();
    void showBlockingPageChanged();
    void pillChanged();
    void tickingChanged();
    void enforcerWarningChanged();
    void storageWarningChanged();
    void offersHostsCleanupChanged();

private:
    void setShowBlockingPage(bool value);
    void setEnforcerWarning(const std::optional<QString>& text);
    void followFilterPermission();

    Sources m_sources;
    Section m_section = Section::Home;
    bool m_showBlockingPage = false;
    PillKind m_pillKind = PillKind::None;
    QString m_pillText;
    QTimer* m_ticker = nullptr;
    SheetQueue m_sheets;
    std::optional<QString> m_enforcerWarning;
    bool m_offersHostsCleanup = true;
};
