/*
 * Runs the permission sheet's model against the shared filter manager and checks three things: how
 * success leads to a close, what closing does to the request, and which location button appears.
 * The first two tests set the fakes and raise the request before building the model, then start
 * its watching with appear(). Results are read both from the model's signals and from the manager,
 * since the request flag lives in the manager.
 */
#include "ui/website/FilterPermissionSheetModel.h"

#include "WebsiteFixture.h"

#include "ui/website/BlockingSetupViewModel.h"
#include "webblock/MacContentFilterManager.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using testsupport::settle;
using testsupport::waitUntil;
using webblock::MacContentFilterManager;

namespace {

class FilterPermissionSheetModelTest : public WebsiteFixture { };

TEST_F(FilterPermissionSheetModelTest, ActiveFilterShowsSuccessThenClosesAndClearsTheRequest)
{
    filterWorking();
    auto& filter = MacContentFilterManager::shared();
    filter.setShowPermissionSheet(true);
    FilterPermissionSheetModel model;
    QSignalSpy closed(&model, &FilterPermissionSheetModel::closeRequested);
    QElapsedTimer clock;
    clock.start();
    model.appear();
    ASSERT_TRUE(waitUntil([&] { return model.succeeded(); }, 1500));
    // An active filter has to be noticed before one poll interval has passed, so success cannot
    // depend on waiting out a full interval first.
    EXPECT_LT(clock.elapsed(), FilterPoll::kIntervalMs);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(filter.showPermissionSheet());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }, 2000));
    // The clock started before appear(), so the time to success counts too; the total can exceed
    // the close delay but must not fall short of it.
    EXPECT_GE(clock.elapsed(), FilterPermissionSheetModel::kCloseDelayMs);
    EXPECT_FALSE(filter.showPermissionSheet());
    EXPECT_FALSE(model.requested());
    // One more interval gives a poll that is still running the chance to ask for a second close.
    settle(FilterPoll::kIntervalMs);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(FilterPermissionSheetModelTest, CloseClearsTheRequestAndAGoneSheetNoLongerWatches)
{
    serviceDisabled();
    auto& filter = MacContentFilterManager::shared();
    filter.setShowPermissionSheet(true);
    FilterPermissionSheetModel model;
    QSignalSpy closed(&model, &FilterPermissionSheetModel::closeRequested);
    // Created after the request was raised, so the single change counted below is the clearing
    // done by close().
    QSignalSpy requested(&model, &FilterPermissionSheetModel::requestedChanged);
    model.appear();
    settle(200);
    EXPECT_FALSE(model.succeeded());
    model.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_FALSE(filter.showPermissionSheet());

    model.disappear();
    // The filter starts working only once the sheet is gone; a watch left running would find it
    // within the interval plus 300 ms and set succeeded().
    filterWorking();
    settle(FilterPoll::kIntervalMs + 300);
    EXPECT_FALSE(model.succeeded());
}

TEST_F(FilterPermissionSheetModelTest, LocationNoteFollowsWhereTheCopyRuns)
{
    struct Case {
        bool developmentRun;
        bool installedCopy;
        QString button;
    };
    // The middle row depends on the computer: a development run offers a relaunch if an installed
    // copy is found, and no button otherwise.
    const Case cases[] = {
        { false, true, QString() },
        { true, false,
            MacContentFilterManager::installedCopy().isEmpty() ? QString() : BlockingSetupViewModel::relaunchTitle() },
        { false, false, BlockingSetupViewModel::moveTitle() },
    };
    for (const Case& c : cases) {
        setLocation(c.developmentRun, c.installedCopy);
        FilterPermissionSheetModel model;
        SCOPED_TRACE(c.button.toStdString());
        EXPECT_EQ(model.showLocationBlock(), !c.button.isEmpty());
        EXPECT_EQ(model.locationButtonTitle(), c.button);
        EXPECT_EQ(model.locationNote().isEmpty(), c.button.isEmpty());
        EXPECT_EQ(model.showAllowButton(), !c.developmentRun);
    }
}

} // namespace
