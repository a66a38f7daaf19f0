// Standard error (where the daemon's log goes) read back by a test.
#pragma once

#include "Logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// Standard error redirected into a pipe for the test's length.
class CapturedStderr {
public:
    CapturedStderr()
    {
        qvfilter::Logger::flush();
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

// How often `what` occurs in `text`.
inline size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace testsupport
