/*
 * Checks how onboarding answers are read from the stored defaults and how the "heard about us"
 * answer is worded for upload. Reading copies the stored values into an answers object and falls
 * back to a default where one is missing or cannot be used; the upload text is then worked out
 * from that object.
 */
#include "account/OnboardingAnswers.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class OnboardingAnswersTest : public testsupport::IsolatedHome { };

TEST_F(OnboardingAnswersTest, HeardAboutIsReportedTrimmedWithTheFreeTextForOther)
{
    // The free text counts only when the answer is exactly "other": " tiktok\n" drops it, and so
    // does "Other" with a capital. Blank free text leaves a bare "other" without a colon.
    const struct {
        const char* answer;
        const char* other;
        const char* reported;
    } cases[] = {
        { "", "", "" },
        { " tiktok\n", "ignored", "tiktok" },
        { "other", "  ", "other" },
        { "other", "  my cousin \n", "other: my cousin" },
        { "Other", "x", "Other" },
    };
    for (const auto& c : cases) {
        OnboardingAnswers answers;
        answers.heardAboutUs = QString::fromUtf8(c.answer);
        answers.heardAboutUsOther = QString::fromUtf8(c.other);
        EXPECT_EQ(answers.heardAboutForUpload(), QString::fromUtf8(c.reported)) << c.answer << "|" << c.other;
    }
}

TEST_F(OnboardingAnswersTest, StoredAnswersAreReadWithDefaultsForMissingOrUnusableValues)
{
    const OnboardingAnswers empty = OnboardingAnswers::fromDefaults();
    EXPECT_TRUE(empty.selectedPains.isEmpty());
    EXPECT_DOUBLE_EQ(empty.dailyHoursLost, 2.5);
    EXPECT_TRUE(empty.wantsAdultSites);
    EXPECT_TRUE(empty.personalWhy.isEmpty());

    auto& defaults = platform::UserDefaults::standard();
    // The repeated "a" collapses because the pains are held as a set.
    defaults.setStringList(OnboardingAnswers::kPainsKey, { "a", "b", "a" });
    defaults.setInteger(OnboardingAnswers::kHoursKey, 2);
    defaults.setStringList(OnboardingAnswers::kDraftAppsKey, { "x.desktop" });
    defaults.setBool(OnboardingAnswers::kWantsAdultKey, false);
    defaults.setString(OnboardingAnswers::kWhyKey, " why ");
    defaults.setString(OnboardingAnswers::kHeardAboutKey, "other");
    defaults.setString(OnboardingAnswers::kHeardAboutOtherKey, "radio");
    const OnboardingAnswers stored = OnboardingAnswers::fromDefaults();
    EXPECT_EQ(stored.selectedPains, QSet<QString>({ "a", "b" }));
    EXPECT_DOUBLE_EQ(stored.dailyHoursLost, 2.0);
    EXPECT_EQ(stored.draftAppBundleIDs.size(), 1);
    EXPECT_FALSE(stored.wantsAdultSites);
    // The reason is kept with its spaces here; reading does not trim it.
    EXPECT_EQ(stored.personalWhy, " why ");
    EXPECT_EQ(stored.heardAboutForUpload(), "other: radio");

    // These strings replace the stored 2 and false. The results must return to 2.5 and true, not
    // to the zero and false that a plain failed conversion would give.
    defaults.setString(OnboardingAnswers::kHoursKey, "lots");
    defaults.setString(OnboardingAnswers::kWantsAdultKey, "nope");
    const OnboardingAnswers unusable = OnboardingAnswers::fromDefaults();
    EXPECT_DOUBLE_EQ(unusable.dailyHoursLost, 2.5);
    EXPECT_TRUE(unusable.wantsAdultSites);
}

} // namespace
