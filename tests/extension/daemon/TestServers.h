// Servers the network-namespace tests talk to: an HTTPS and an HTTP server
// that answer every request with 200 "ok" (each connection on its own
// thread, so a connection cut by the filter never stalls the next), and a
// UDP socket that reports whether a datagram arrived.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace testsupport {

// A self-signed certificate and key in `directory` (cert.pem, key.pem).
bool makeSelfSignedCertificate(const std::string& directory);

class TestWebServer {
public:
    // Listens on every address of the family. With certDirectory set, TLS.
    // With resetAfterReply, each connection ends with a reset instead of a
    // FIN, as a server that aborts its connections does.
    TestWebServer(int family, uint16_t port, const std::string& certDirectory = {}, bool resetAfterReply = false);
    ~TestWebServer();
    TestWebServer(const TestWebServer&) = delete;
    TestWebServer& operator=(const TestWebServer&) = delete;

    bool listening() const { return m_fd >= 0; }
    // How long a connection may stay silent before the server gives up on
    // its request and answers anyway (2 s unless set).
    void setPatience(std::chrono::seconds patience) { m_patience = static_cast<int>(patience.count()); }

private:
    void acceptLoop();
    void serve(int fd);

    int m_fd = -1;
    SSL_CTX* m_tls = nullptr;
    bool m_reset = false;
    std::atomic<int> m_patience { 2 };
    std::atomic<bool> m_stop { false };
    std::thread m_acceptThread;
    std::atomic<int> m_serving { 0 }; // connection threads still running
};

class UdpListener {
public:
    UdpListener(int family, uint16_t port);
    ~UdpListener();
    bool listening() const { return m_fd >= 0; }
    // Number of datagrams that arrived within the wait.
    int receivedWithin(std::chrono::milliseconds wait);

private:
    int m_fd = -1;
};

} // namespace testsupport
