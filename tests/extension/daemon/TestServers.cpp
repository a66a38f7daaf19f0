/*
 * Runs small web and UDP servers on sockets opened by bindSocket. TestWebServer binds in its
 * constructor and starts an accept thread, which hands each connection to a detached thread
 * running serve; UdpListener has no thread and reads its socket only while receivedWithin runs.
 * The web server's threads share the TLS context, the patience and the count of running
 * connections, so the destructor stops accepting, waits for that count to reach zero, and only
 * then frees the context. A failed setup leaves the descriptor at -1, which listening() reports.
 */
#include "TestServers.h"

#include "CommandRunner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {

    // Returns a descriptor the caller must close, or -1 with nothing left open. IPV6_V6ONLY keeps
    // an IPv6 socket off IPv4, so servers of both families can share one port number.
    int bindSocket(int family, uint16_t port, int type)
    {
        const int fd = ::socket(family == 4 ? AF_INET : AF_INET6, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        int rc;
        if (family == 4) {
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            sockaddr_in6 a {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            a.sin6_addr = in6addr_any;
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (rc != 0 || (type == SOCK_STREAM && ::listen(fd, 1024) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

} // namespace

// The key is written without a passphrase (-nodes), so the server can load it unattended.
bool makeSelfSignedCertificate(const std::string& directory)
{
    const auto result = qvfilter::CommandRunner::run({ qvfilter::CommandRunner::findProgram("openssl"), "req", "-x509",
        "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", directory + "/key.pem",
        "-out", directory + "/cert.pem", "-days", "2", "-subj", "/CN=quorvanel-test" });
    return result.exitCode == 0;
}

TestWebServer::TestWebServer(int family, uint16_t port, const std::string& certDirectory, bool resetAfterReply)
    : m_reset(resetAfterReply)
{
    // If either PEM file fails to load, the constructor returns before binding: m_fd stays -1, no
    // thread starts, and the destructor still frees the context.
    if (!certDirectory.empty()) {
        m_tls = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(m_tls, (certDirectory + "/cert.pem").c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_use_PrivateKey_file(m_tls, (certDirectory + "/key.pem").c_str(), SSL_FILETYPE_PEM) != 1)
            return;
    }
    m_fd = bindSocket(family, port, SOCK_STREAM);
    if (m_fd >= 0)
        m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestWebServer::~TestWebServer()
{
    // The accept thread sees the flag within about 100 ms, its poll timeout. Once it is joined,
    // m_serving can no longer rise while the loop below waits.
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // Connection threads end by themselves (their sockets time out).
    while (m_serving > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_tls)
        SSL_CTX_free(m_tls);
}

void TestWebServer::acceptLoop()
{
    while (!m_stop) {
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Detached: a flood of connections must not pile up finished threads.
        ++m_serving;
        // The count goes up before the thread starts, so the destructor can't overlook a
        // connection about to be served and free members it still uses.
        std::thread([this, fd] {
            serve(fd);
            --m_serving;
        }).detach();
    }
}

void TestWebServer::serve(int fd)
{
    // A connection whose client was reset never sends a request: give up soon.
    timeval timeout { m_patience.load(), 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    static const char response[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    std::string request;
    char buffer[4096];
    if (m_tls) {
        SSL* ssl = SSL_new(m_tls);
        SSL_set_fd(ssl, fd);
        // Reading stops at the empty line, at the end of the stream or when the receive timeout
        // expires, and the reply is sent in each case. A failed handshake gets no reply.
        if (SSL_accept(ssl) == 1) {
            int n;
            while (request.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                request.append(buffer, static_cast<size_t>(n));
            SSL_write(ssl, response, sizeof response - 1);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    } else {
        ssize_t n;
        while (request.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            request.append(buffer, static_cast<size_t>(n));
        (void)!::send(fd, response, sizeof response - 1, MSG_NOSIGNAL);
    }
    if (m_reset) {
        // Linger with a zero timeout makes close() drop the connection with an RST.
        const linger abort { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd);
}

UdpListener::UdpListener(int family, uint16_t port)
    : m_fd(bindSocket(family, port, SOCK_DGRAM))
{
}

UdpListener::~UdpListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int UdpListener::receivedWithin(std::chrono::milliseconds wait)
{
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (true) {
        // Measured against one fixed deadline, so steady arrivals can't stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[2048];
        // An empty datagram makes recv return 0 and still counts.
        if (::recv(m_fd, buffer, sizeof buffer, 0) >= 0)
            ++count;
    }
    return count;
}

} // namespace testsupport
