#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// View model of the amber card that says adult sites are not blocked while
// protection is on and the filter is known not to run: why, in the filter
// manager's words, and the one action that fixes it on this computer
// (turning the filter on, starting or installing its service with the
// administrator's password, moving or opening the right copy, or going on
// without website blocking where this computer cannot run it). What the last
// repair did stays on the card while the filter is still off.
// It also says when the filter refuses the domain file; while the filter
// runs otherwise, that sentence is the card's whole content.
class FilterWarningCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString fileProblem READ fileProblem NOTIFY changed)
    Q_PROPERTY(bool showActions READ showActions NOTIFY changed)
    Q_PROPERTY(QString healthTitle READ healthTitle NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    Q_PROPERTY(QString outcome READ outcome NOTIFY changed)
    Q_PROPERTY(int primaryAction READ primaryActionValue NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
public:
    enum class Action {
        none,
        moveToApplications,
        openInstalledCopy,
        // Runs the filter manager's turnFilterOn, which turns the filter on,
        // starts its service or installs it, as the filter stands.
        turnFilterOn,
        startService,
        installService,
        continueWithout,
    };
    Q_ENUM(Action)

    explicit FilterWarningCardModel(QObject* parent = nullptr);

    bool isVisible() const;
    QString header() const;
    QString fileProblem() const;
    // The button fixes a filter that does not run; a refused file is fixed
    // by hand.
    bool showActions() const;
    QString healthTitle() const;
    QString instruction() const;
    // What the last repair did, while the filter is still off.
    QString outcome() const;
    Action primaryAction() const;
    int primaryActionValue() const { return int(primaryAction()); }
    QString primaryTitle() const;
    bool primaryEnabled() const;

    Q_INVOKABLE void primary();

Q_SIGNALS:
    void changed();
};
