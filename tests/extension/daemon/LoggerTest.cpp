#include "Logger.h"

#include "CapturedStderr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace qvfilter;
using testsupport::CapturedStderr;

using testsupport::countOf;

TEST(Logger, RepeatedLinesAreLimitedPerKeyAndLineBreaksCannotForgeRecords)
{
    CapturedStderr captured;
    for (int i = 0; i < 100; ++i)
        Logger::limited(Logger::Level::error, "refused", "refused " + std::to_string(i));
    Logger::limited(Logger::Level::info, "other key", "other\nfake record");
    ASSERT_TRUE(Logger::flush());
    const std::string text = captured.text();
    EXPECT_EQ(countOf(text, "error: refused "), static_cast<size_t>(Logger::kLinesPerKeyAndWindow)) << text;
    EXPECT_NE(text.find("info: other fake record\n"), std::string::npos) << text;
}

// An output that does not move (a full pipe nobody reads) must not hold up
// whoever logs: lines are dropped and counted instead.
TEST(Logger, StalledOutputNeverBlocksTheCaller)
{
    CapturedStderr captured;
    const std::string line(1000, 'x');
    auto logging = std::async(std::launch::async, [&line] {
        for (int i = 0; i < 5000; ++i) // 5 MB: far more than the pipe and the queue hold
            Logger::info(line);
    });
    // A caller held up by the output would still be logging once the wait is
    // over; the drain below lets it finish either way.
    EXPECT_EQ(logging.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the caller waited";
    EXPECT_GT(Logger::droppedLines(), 0u);
    // Once the output moves again, the writer catches up and says what was lost.
    std::thread drain([&] {
        char buffer[65536];
        while (::read(captured.readEnd(), buffer, sizeof buffer) > 0) { }
    });
    EXPECT_TRUE(Logger::flush(10000));
    captured.restore();
    drain.join();
}
