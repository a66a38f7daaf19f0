#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// What every winter decoration shares: it draws only while the winter look
// is active, repaints at its own frame rate while visible (once a minute with
// reduce motion, when it stands still), and never takes pointer events.
class WinterDecoration : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the winter decorations")
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
public:
    explicit WinterDecoration(int framesPerSecond, QQuickItem* parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    // In season, the switch on, and on screen.
    bool isShown() const;
    int frameInterval() const { return m_frames.interval(); }

signals:
    void reduceMotionChanged();
    void shownChanged();

protected:
    // Seconds since 2001-01-01 UTC, from the injectable clock.
    double frameTime() const;
    static QColor withAlpha(QColor colour, double alpha);
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void refresh();

    int m_framesPerSecond;
    bool m_reduceMotion = false;
    bool m_shown = false;
    QTimer m_frames;
};
