// Bulk TCP for the throughput comparison, as two processes (each run in its
// own network namespace): the server reads and discards, the client writes
// for the given time and prints MB/s.
//   qv_bulk_tcp server PORT
//   qv_bulk_tcp client ADDRESS PORT SECONDS
#include "BenchSockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

int serve(int port)
{
    const int listener = qvbench::listenOn(port, 16);
    if (listener < 0)
        return 1;
    while (true) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::thread([fd] {
            std::vector<char> buffer(1 << 20);
            while (::read(fd, buffer.data(), buffer.size()) > 0) { }
            ::close(fd);
        }).detach();
    }
}

int send(const char* host, int port, double seconds)
{
    const sockaddr_in address = qvbench::addressOf(host, port);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    std::vector<char> data(1 << 20, 'x');
    long long sent = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = ::write(client, data.data(), data.size());
        if (n < 0) {
            std::perror("write");
            return 1;
        }
        sent += n;
    }
    // Everything written has arrived once the server closes its side.
    ::shutdown(client, SHUT_WR);
    char byte;
    while (::read(client, &byte, 1) > 0) { }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", static_cast<double>(sent) / elapsed / 1e6);
    ::close(client);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "server") == 0)
        return serve(std::atoi(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "client") == 0)
        return send(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr, "usage: qv_bulk_tcp server PORT | client ADDRESS PORT SECONDS\n");
    return 2;
}
