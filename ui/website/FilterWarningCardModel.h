#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// View model of the amber card that says adult sites are not blocked while
// protection is on and the filter is known not to run: why, in the filter
// manager's words, and the one or two actions that fix it for its health.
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
    Q_PROPERTY(int primaryAction READ primaryActionValue NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(bool showSecondary READ showSecondary NOTIFY changed)
    Q_PROPERTY(QString secondaryTitle READ secondaryTitle NOTIFY changed)
    Q_PROPERTY(int settingsPage READ settingsPageValue NOTIFY changed)
public:
    // openSetup: the permission sheet, the step's way back, where this
    // computer lacks what the filter needs or no settings page could help.
    enum class Action { moveToApplications, openSettings, turnFilterOn, openSetup };
    Q_ENUM(Action)
    // Which page of the desktop's settings "open settings" shows.
    enum class SettingsPage { filterService, networkFilters };
    Q_ENUM(SettingsPage)

    explicit FilterWarningCardModel(QObject* parent = nullptr);

    bool isVisible() const;
    QString header() const;
    QString fileProblem() const;
    // The buttons fix a filter that does not run; a refused file is fixed
    // by hand.
    bool showActions() const;
    QString healthTitle() const;
    QString instruction() const;
    Action primaryAction() const;
    int primaryActionValue() const { return int(primaryAction()); }
    QString primaryTitle() const;
    bool primaryEnabled() const;
    bool showSecondary() const;
    QString secondaryTitle() const;
    SettingsPage settingsPage() const;
    int settingsPageValue() const { return int(settingsPage()); }

    Q_INVOKABLE void primary();
    Q_INVOKABLE void secondary();

Q_SIGNALS:
    void changed();

private:
    void openSettings();
    bool settingsPageExists() const;
};
