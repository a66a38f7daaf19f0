#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// View model of the sheet that walks adult-site protection's turn-off: it
// starts the wait when shown, counts it down once a second, says whether
// sites are really blocked now and offers the final turn-off, keeping the
// block, or closing. A refused start of the wait is said in a sentence and
// shows no timer, since none runs.
class AdultSitesOffSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool showCountdown READ showCountdown NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(int buttons READ buttonsValue NOTIFY changed)
    Q_PROPERTY(bool turnOffEnabled READ turnOffEnabled NOTIFY changed)
    Q_PROPERTY(QString strictNote READ strictNote CONSTANT)
public:
    // Which rows sit under the texts.
    enum class Buttons {
        WaitOver, // "Turn off and reset days clean" + "Keep blocking"
        Strict, // the strict note + "OK"
        Running, // "Keep blocking" + "OK"
        Refused, // "OK"
    };
    Q_ENUM(Buttons)

    explicit AdultSitesOffSheetModel(QObject* parent = nullptr);

    QString title() const;
    QString body() const;
    bool showCountdown() const;
    QString countdownText() const;
    Buttons buttons() const;
    int buttonsValue() const { return int(buttons()); }
    bool turnOffEnabled() const;
    static QString strictNote() { return QStringLiteral("Strict mode keeps adult sites on until it ends."); }
    std::optional<QString> refusal() const { return m_refusal; }

    // The time left until `due`, whole seconds: "1d 1h 1m", "1h 0m",
    // "59m 59s", "0s".
    static QString remainingTimeText(const QDateTime& due, const QDateTime& now);
    // Why a request to start the turn-off is refused now, or none when it
    // would start (or a wait already runs). Strict mode has its own state.
    static std::optional<QString> refusalSentence();

    // Shown: starts the wait when none is pending, and the ticker.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void keepBlocking();
    Q_INVOKABLE void turnOff();
    // "OK", Escape, and a completed turn-off.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    struct Inputs {
        bool waitOver = false;
        bool pending = false;
        bool strict = false;
        bool filterActive = false;
        bool resolved = false;
        std::optional<QString> health;
        QString cooldownLabel;
        bool working = false;
    };
    static Inputs inputs();
    void refresh();

    QTimer m_ticker;
    std::optional<QString> m_refusal;
};
