// Short TLS connections for the connection-rate comparison, as two
// processes (each run in its own network namespace): the server answers
// every connection with a TLS handshake and two bytes; the client threads
// each connect, shake hands, read the answer and close, over and over, and
// the client prints connections per second.
//   qv_short_tls server PORT CERT KEY
//   qv_short_tls client ADDRESS PORT SECONDS THREADS
#include "BenchSockets.h"

#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Loads one TLS context for all workers, opens the listening socket and hands both to a pool of
// threads. A certificate, key or socket that cannot be set up ends the run with status 1 before
// any thread starts.
int serve(int port, const char* cert, const char* key)
{
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(tls, cert, SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file(tls, key, SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "cannot load the certificate\n");
        return 1;
    }
    const int listener = qvbench::listenOn(port, 1024);
    if (listener < 0)
        return 1;
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the count is unknown, so at least two workers run.
    // Each handles one connection at a time, from accept to close.
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        // Capturing by reference works because serve() stays in join() below, keeping listener and
        // tls alive as long as the workers.
        workers.emplace_back([&] {
            while (true) {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0)
                    continue;
                SSL* ssl = SSL_new(tls);
                SSL_set_fd(ssl, fd);
                // Only a finished handshake gets the answer. SSL_shutdown is called once, so it
                // sends the closing alert without waiting for the client's.
                if (SSL_accept(ssl) == 1) {
                    SSL_write(ssl, "ok", 2);
                    SSL_shutdown(ssl);
                }
                SSL_free(ssl);
                ::close(fd);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    return 0;
}

int connectMany(const char* host, int port, double seconds, int threads)
{
    SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_session_cache_mode(tls, SSL_SESS_CACHE_OFF); // every handshake in full
    const sockaddr_in address = qvbench::addressOf(host, port);
    std::atomic<long> done { 0 };
    std::atomic<long> failed { 0 };
    const auto start = std::chrono::steady_clock::now();
    // One deadline for all threads, tested only between connections: one begun just before it
    // still runs to its end and is counted.
    const auto end = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it; the rest is shared and outlives the
        // threads, which are joined below.
        clients.emplace_back([&, t] {
            char name[32];
            std::snprintf(name, sizeof name, "site%d.example.net", t);
            while (std::chrono::steady_clock::now() < end) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                // Turns on TCP_NODELAY, so small handshake writes are not held back waiting for
                // acknowledgements.
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
                if (ok) {
                    SSL* ssl = SSL_new(tls);
                    SSL_set_fd(ssl, fd);
                    SSL_set_tlsext_host_name(ssl, name);
                    char answer[2];
                    // A connection counts as done only if the handshake succeeds and both answer
                    // bytes arrive in one read.
                    ok = SSL_connect(ssl) == 1 && SSL_read(ssl, answer, sizeof answer) == 2;
                    SSL_free(ssl);
                }
                ::close(fd);
                (ok ? done : failed)++;
            }
        });
    }
    for (auto& c : clients)
        c.join();
    // Measured after the joins, so the overrun past the deadline is in the divisor too: 5000
    // connections in 10.0 s print 500.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed > 0)
        std::fprintf(stderr, "%ld connections failed\n", failed.load());
    std::printf("%.0f\n", static_cast<double>(done.load()) / elapsed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "server") == 0)
        return serve(std::atoi(argv[2]), argv[3], argv[4]);
    if (argc == 6 && std::strcmp(argv[1], "client") == 0)
        return connectMany(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
    std::fprintf(stderr, "usage: qv_short_tls server PORT CERT KEY | client ADDRESS PORT SECONDS THREADS\n");
    return 2;
}
