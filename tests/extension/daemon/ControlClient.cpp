/*
 * Speaks the control protocol over a Unix stream socket: a request line, for SAVE followed by raw
 * text, then a reply line, for LOAD followed by raw text. Lines and texts are both taken from one
 * pending buffer, since a single receive may bring the end of one and the start of the other. The
 * free functions each open a fresh connection for one request, and inChildAs runs work under
 * another user id.
 */
#include "ControlClient.h"

#include <cstring>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

ControlClient::ControlClient(const std::string& socketPath)
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left alone, so the path stays terminated; a
    // longer path is cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A server that never answers ends a read after 10 s instead of hanging the test.
    timeval timeout { 10, 0 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

ControlClient::~ControlClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ControlClient::send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process. The loop is needed because a send may take only part
        // of the bytes.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ControlClient::readLine()
{
    while (true) {
        const size_t lf = m_pending.find('\n');
        if (lf != std::string::npos) {
            std::string line = m_pending.substr(0, lf);
            m_pending.erase(0, lf + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // A timeout ends here too, so an empty result means closed, failed, timed out or a truly
        // empty line.
        if (n <= 0)
            return {};
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

std::string ControlClient::readBytes(size_t count)
{
    while (m_pending.size() < count) {
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
    // Shorter than asked when the connection ended early; bytes beyond the count stay pending for
    // the next read.
    std::string out = m_pending.substr(0, count);
    m_pending.erase(0, out.size());
    return out;
}

std::string ControlClient::save(const qvfilter::FilterConfiguration& config)
{
    std::ostringstream header;
    // 17 digits bring a double back unchanged. The default of 6 would write 1734300000.25 as
    // 1.7343e+09.
    header.precision(17);
    const std::string held = config.hold.heldNamesText();
    const std::string holdWords = config.hold.words();
    // Lengths are in bytes, line ends included: "a.example\nb.example\n" is announced as 20. The
    // held names follow the domain text, in the order of their lengths.
    header << "SAVE " << (config.enabled ? 1 : 0) << " " << config.updatedAt << " " << config.domains.size();
    if (!holdWords.empty())
        header << " " << holdWords;
    if (!held.empty())
        header << " held=" << held.size();
    header << "\n";
    send(header.str() + config.domains + held);
    return readLine();
}

std::string ControlClient::load(std::optional<qvfilter::FilterConfiguration>* config)
{
    send("LOAD\n");
    const std::string line = readLine();
    config->reset();
    std::istringstream words(line);
    std::string kind;
    int enabled = 0;
    double updatedAt = 0;
    size_t length = 0;
    // Any other reply, such as NONE, leaves the result empty and reads no text.
    if (words >> kind && kind == "CONFIG" && words >> enabled >> updatedAt >> length) {
        qvfilter::FilterHold hold;
        size_t unused = 0;
        for (std::string word; words >> word;)
            qvfilter::FilterHold::parseWord(word, hold, &unused);
        *config = qvfilter::FilterConfiguration { enabled == 1, readBytes(length), updatedAt, hold };
    }
    return line;
}

std::string ControlClient::remove()
{
    send("REMOVE\n");
    return readLine();
}

std::string ControlClient::status()
{
    send("STATUS\n");
    return readLine();
}

std::string saveConfiguration(const std::string& socketPath, bool enabled, const std::string& domains)
{
    ControlClient client(socketPath);
    return client.save({ enabled, domains, 1734300000.0, {} });
}

std::optional<qvfilter::FilterConfiguration> loadConfiguration(const std::string& socketPath)
{
    ControlClient client(socketPath);
    std::optional<qvfilter::FilterConfiguration> config;
    client.load(&config);
    return config;
}

std::map<std::string, std::string> statusValues(const std::string& socketPath)
{
    ControlClient client(socketPath);
    std::map<std::string, std::string> values;
    std::istringstream words(client.status());
    std::string word;
    while (words >> word) {
        // Splits at the first '=', so a value may contain more of them; the leading word STATUS
        // has none and is skipped.
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return values;
}

} // namespace testsupport

std::string testsupport::inChildAs(uid_t uid, const std::function<std::string()>& work, pid_t* pid)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // The child leaves through _exit, so the exit handlers and static destructors copied from the
    // test process do not run in it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const std::string out = work();
        (void)!::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    // Reads to the end before waiting for the child; the other way round, a child blocked on a
    // full pipe would never exit. If the child could not change its ids, the result is empty.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    if (pid)
        *pid = child;
    return out;
}
