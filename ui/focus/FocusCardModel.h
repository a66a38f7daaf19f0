#pragma once

#include "FocusScreenModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What every card of the blocking page shares: the screen whose clock and
// hint it uses, and one change signal fired whenever the screen's derived
// state may have moved (every second and on every manager change).
class FocusCardModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(FocusScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit FocusCardModel(QObject* parent = nullptr);

    FocusScreenModel* screen() const { return m_screen; }
    void setScreen(FocusScreenModel* screen);

    // Recomputes what the card shows; the default only tells the view.
    Q_INVOKABLE virtual void refresh();

signals:
    void screenChanged();
    void changed();

protected:
    QPointer<FocusScreenModel> m_screen;
};
