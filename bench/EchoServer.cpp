// The throughput floor: a loopback TCP server that sends back every byte it
// reads, and nothing more. Built like the simulator (one io_context per
// thread, connections dealt out in turn, as many threads as it would use),
// and started like it, so that the two differ only in what they do with a
// request.
//
//   bench_echo_server [--threads N]     prints "listening on 127.0.0.1:<port>"
//                                       and serves until SIGTERM or SIGINT
#include <asio.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : socket_(std::move(socket)) {}
    void Start() {
        asio::error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        Read();
    }

private:
    void Read() {
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
            if (ec) return;
            asio::async_write(self->socket_, asio::buffer(self->buffer_.data(), n),
                              [self](asio::error_code ec2, std::size_t) {
                                  if (!ec2) self->Read();
                              });
        });
    }
    tcp::socket socket_;
    std::array<char, 16 * 1024> buffer_;
};

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    threads = std::max(threads, 1u);

    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (unsigned i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    tcp::acceptor acceptor(*contexts[0], tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::size_t next = 0;
    std::function<void()> accept = [&] {
        acceptor.async_accept(*contexts[next++ % contexts.size()], [&](asio::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(std::move(socket))->Start();
            accept();
        });
    };
    accept();

    asio::signal_set signals(*contexts[0], SIGINT, SIGTERM);
    signals.async_wait([&](asio::error_code, int) {
        for (auto& c : contexts) c->stop();
    });
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
    std::fflush(stdout);

    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) {
        pool.emplace_back([c = contexts[i].get()] {
            auto guard = asio::make_work_guard(*c);
            c->run();
        });
    }
    contexts[0]->run();
    for (auto& t : pool) t.join();
    return 0;
}
