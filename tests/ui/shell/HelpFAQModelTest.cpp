/*
 * Checks the help sheet's questions: which ones are open, held as positions that toggle() flips
 * one at a time, and the fixed texts that the static items() returns. The first test takes one
 * model through a run of toggles and counts its signals at the end, so its steps build on each
 * other; the second needs no model.
 */
#include "ui/shell/HelpFAQModel.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(HelpFAQModelTest, QuestionsOpenIndependentlyAndStartClosed)
{
    HelpFAQModel faq;
    EXPECT_TRUE(faq.expanded().isEmpty());
    QSignalSpy changed(&faq, &HelpFAQModel::expandedChanged);
    faq.toggle(2);
    faq.toggle(5);
    EXPECT_TRUE(faq.isOpen(2));
    EXPECT_TRUE(faq.isOpen(5)) << "opening a second question leaves the first open";
    faq.toggle(2);
    EXPECT_FALSE(faq.isOpen(2));
    EXPECT_TRUE(faq.isOpen(5));
    // With eleven entries the positions run from 0 to 10, so 11 and -1 are the nearest ones
    // outside. The count of 3 comes from toggling 2, 5 and 2 again.
    faq.toggle(11);
    faq.toggle(-1);
    EXPECT_EQ(changed.count(), 3) << "positions outside the list change nothing";
    EXPECT_TRUE(HelpFAQModel().expanded().isEmpty()) << "every new sheet starts closed";
}

TEST(HelpFAQModelTest, ElevenAnswersSpeakOfLinuxAndEndWithTheSupportAddress)
{
    const auto items = HelpFAQModel::items();
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.first().q, QStringLiteral("What does Quorvanel actually do?"));
    EXPECT_EQ(items.last().a,
        QStringLiteral("Email ") + HelpFAQModel::supportAddress()
            + QStringLiteral(" — we read every message and reply as fast as we can."));
    // Other platforms and other makers' products have no place here.
    const QRegularExpression foreign(QStringLiteral("\\b(Mac|macOS|iPhone|Apple|App Store|Firebase|Screen Time)\\b"));
    for (const auto& item : items) {
        EXPECT_FALSE(foreign.match(item.q).hasMatch()) << item.q.toStdString();
        EXPECT_FALSE(foreign.match(item.a).hasMatch()) << item.a.toStdString();
    }
}

} // namespace
