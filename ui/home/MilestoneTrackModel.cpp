/*
 * Turns a streak in days into what a milestone track shows: the filled fraction, the node
 * positions, the list of phases and the texts of a locked phase's preview. All of it reads one
 * phase table, so the line, the nodes and the preview agree on the days. The setters store a value
 * and emit signals, and the texts are worked out when they are read. A preview day of -1 means
 * that no preview is open.
 */
#include "MilestoneTrackModel.h"

#include "engine/WinterSeason.h"
#include "platform/Clock.h"

#include <QVariantMap>

#include <algorithm>

// Rows must stay in ascending order of days and start at 0: progress() walks them as neighbouring
// pairs, and the last row is where the line is full.
const QList<MilestoneTrackModel::Phase>& MilestoneTrackModel::phaseTable()
{
    static const QList<Phase> table {
        { 0, QStringLiteral("house_0"), QStringLiteral("Start"), QStringLiteral("Start") },
        { 7, QStringLiteral("house_7"), QStringLiteral("7"), QStringLiteral("Day 7") },
        { 30, QStringLiteral("house_30"), QStringLiteral("30"), QStringLiteral("Day 30") },
        { 60, QStringLiteral("house_60"), QStringLiteral("60"), QStringLiteral("Day 60") },
        { 90, QStringLiteral("house_90"), QStringLiteral("90"), QStringLiteral("Day 90") },
    };
    return table;
}

MilestoneTrackModel::MilestoneTrackModel(QObject* parent)
    : QObject(parent)
{
    // The phase list depends on both the streak and the detail level, so either change makes QML
    // read it again.
    connect(this, &MilestoneTrackModel::streakDaysChanged, this, &MilestoneTrackModel::phasesChanged);
    connect(this, &MilestoneTrackModel::detailedChanged, this, &MilestoneTrackModel::phasesChanged);
}

void MilestoneTrackModel::setStreakDays(int days)
{
    if (m_streakDays == days)
        return;
    m_streakDays = days;
    emit streakDaysChanged();
    // The preview's remaining-days text counts from the streak, so an open preview has to be read
    // again too.
    emit previewChanged();
}

void MilestoneTrackModel::setDetailed(bool detailed)
{
    if (m_detailed == detailed)
        return;
    m_detailed = detailed;
    emit detailedChanged();
}

double MilestoneTrackModel::progress(int streakDays)
{
    const auto& table = phaseTable();
    const int d = std::max(streakDays, 0);
    const int last = int(table.size()) - 1;
    if (d >= table.at(last).days)
        return 1.0;
    // Finds the first segment whose end is not before the day. Each segment takes an equal share
    // of the line, however many days it spans: day 45 lies halfway through 30 to 60, the third of
    // four segments, so the result is (2 + 0.5) / 4 = 0.625.
    for (int j = 0; j < last; ++j) {
        const int from = table.at(j).days;
        const int to = table.at(j + 1).days;
        if (to >= d)
            return (j + double(d - from) / double(to - from)) / last;
    }
    return 1.0;
}

double MilestoneTrackModel::lineLength(double width, double nodeWidth) { return std::max(0.0, width - nodeWidth); }

// Gives left edges, so the last node ends exactly at the track's right edge. With width 440 and
// nodes 40 wide the line is 400 long, and node 3 of 0 to 4 starts at 300.
double MilestoneTrackModel::nodeX(int index, double width, double nodeWidth)
{
    const int segments = std::max(1, int(phaseTable().size()) - 1);
    return index * lineLength(width, nodeWidth) / segments;
}

QString MilestoneTrackModel::remainingText(int phaseDays, int streakDays)
{
    const int r = phaseDays - std::max(streakDays, 0);
    const int n = r < 2 ? 1 : r;
    return QString::number(n) + (r < 2 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" to go — keep your streak alive to reveal this house.");
}

QString MilestoneTrackModel::seasonal(const QString& image) const
{
    // Reads the clock on every call, so the picture name follows the date at the time of reading.
    return seasonalHouseImageName(image, std::nullopt, platform::Clock::now());
}

QVariantList MilestoneTrackModel::phasesList() const
{
    QVariantList list;
    for (const Phase& p : phaseTable()) {
        // The first phase is always reached, because isReached() counts a negative streak as 0.
        const bool reached = isReached(p.days);
        const QString title = m_detailed ? p.detailedTitle : p.compactTitle;
        list << QVariantMap { { QStringLiteral("days"), p.days }, { QStringLiteral("image"), seasonal(p.image) },
            { QStringLiteral("title"), title }, { QStringLiteral("reached"), reached },
            { QStringLiteral("tooltip"),
                reached ? title : QStringLiteral("Unlocks at day ") + QString::number(p.days) } };
    }
    return list;
}

void MilestoneTrackModel::setHoveredDays(int days)
{
    if (m_hoveredDays == days)
        return;
    m_hoveredDays = days;
    emit hoveredDaysChanged();
}

void MilestoneTrackModel::openPreview(int phaseDays)
{
    const auto& table = phaseTable();
    const bool known = std::any_of(table.begin(), table.end(), [&](const Phase& p) { return p.days == phaseDays; });
    // Day 0 can never be opened, since it is always reached, so an open preview has a positive
    // day. With a streak of 10, a call with 30 opens, while 7 (reached) and 45 (not in the table)
    // change nothing.
    if (!known || isReached(phaseDays) || m_previewDays == phaseDays)
        return;
    m_previewDays = phaseDays;
    emit previewChanged();
}

void MilestoneTrackModel::closePreview()
{
    if (m_previewDays < 0)
        return;
    m_previewDays = -1;
    emit previewChanged();
}

QString MilestoneTrackModel::previewImage() const
{
    // A closed preview's -1 matches no row, so the result is an empty name.
    for (const Phase& p : phaseTable())
        if (p.days == m_previewDays)
            return seasonal(p.image);
    return {};
}

QString MilestoneTrackModel::previewTitle() const
{
    return previewOpen() ? QStringLiteral("Unlocks at day ") + QString::number(m_previewDays) : QString();
}

QString MilestoneTrackModel::previewBadge() const
{
    return previewOpen() ? QStringLiteral("Day ") + QString::number(m_previewDays) : QString();
}

QString MilestoneTrackModel::previewRemaining() const
{
    return previewOpen() ? remainingText(m_previewDays, m_streakDays) : QString();
}
