#include "Logger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace qvfilter;

namespace {

// Standard error redirected into a pipe for the test's length.
class CapturedStderr {
public:
    CapturedStderr()
    {
        Logger::flush();
        (void)!::pipe2(m_pipe, O_CLOEXEC);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }

    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_pipe[1]);
        m_saved = -1;
    }
    // What was written so far (non-blocking).
    std::string text()
    {
        std::string out;
        ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }
    int readEnd() const { return m_pipe[0]; }

private:
    int m_pipe[2] = { -1, -1 };
    int m_saved = -1;
};

size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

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
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) // 5 MB: far more than the pipe and the queue hold
        Logger::info(line);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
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
