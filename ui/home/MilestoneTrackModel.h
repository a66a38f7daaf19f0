#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

// The five house phases along a line filled up to the streak, compact on the
// home screen and detailed on the progress screen, and the preview of a
// locked phase. A pure function of the streak apart from the open preview and
// the hovered node.
class MilestoneTrackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int streakDays READ streakDays WRITE setStreakDays NOTIFY streakDaysChanged)
    Q_PROPERTY(bool detailed READ detailed WRITE setDetailed NOTIFY detailedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY streakDaysChanged)
    Q_PROPERTY(QVariantList phases READ phasesList NOTIFY phasesChanged)
    Q_PROPERTY(int previewDays READ previewDays NOTIFY previewChanged)
    Q_PROPERTY(bool previewOpen READ previewOpen NOTIFY previewChanged)
    Q_PROPERTY(QString previewImage READ previewImage NOTIFY previewChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged)
    Q_PROPERTY(QString previewBadge READ previewBadge NOTIFY previewChanged)
    Q_PROPERTY(QString previewRemaining READ previewRemaining NOTIFY previewChanged)
    Q_PROPERTY(int hoveredDays READ hoveredDays WRITE setHoveredDays NOTIFY hoveredDaysChanged)
public:
    struct Phase {
        int days;
        QString image;
        QString compactTitle;
        QString detailedTitle;
    };
    static const QList<Phase>& phaseTable();

    explicit MilestoneTrackModel(QObject* parent = nullptr);

    int streakDays() const { return m_streakDays; }
    void setStreakDays(int days);
    bool detailed() const { return m_detailed; }
    void setDetailed(bool detailed);

    // The filled fraction of the line: each node is reached exactly on its
    // day, evenly between nodes; a negative streak counts as 0.
    static double progress(int streakDays);
    double progress() const { return progress(m_streakDays); }
    // The line's length in a track `width` wide with nodes `nodeWidth` wide
    // (0 when the track is narrower than a node), and the left edge of node `index`.
    static double lineLength(double width, double nodeWidth);
    static double nodeX(int index, double width, double nodeWidth);
    // "1 day to go — …" (below 2 days left reads 1 day), "10 days to go — …".
    static QString remainingText(int phaseDays, int streakDays);

    QVariantList phasesList() const;
    bool isReached(int phaseDays) const { return std::max(m_streakDays, 0) >= phaseDays; }

    int previewDays() const { return m_previewDays; }
    bool previewOpen() const { return m_previewDays >= 0; }
    QString previewImage() const;
    QString previewTitle() const;
    QString previewBadge() const;
    QString previewRemaining() const;
    int hoveredDays() const { return m_hoveredDays; }
    void setHoveredDays(int days);

    // Opens the preview of a locked phase; a reached one has none.
    Q_INVOKABLE void openPreview(int phaseDays);
    Q_INVOKABLE void closePreview();
    Q_INVOKABLE static double nodeLeft(int index, double width, double nodeWidth)
    {
        return nodeX(index, width, nodeWidth);
    }
    Q_INVOKABLE static double lineWidth(double width, double nodeWidth) { return lineLength(width, nodeWidth); }

signals:
    void streakDaysChanged();
    void detailedChanged();
    void phasesChanged();
    void previewChanged();
    void hoveredDaysChanged();

private:
    QString seasonal(const QString& image) const;

    int m_streakDays = 0;
    bool m_detailed = false;
    int m_previewDays = -1;
    int m_hoveredDays = -1;
};
