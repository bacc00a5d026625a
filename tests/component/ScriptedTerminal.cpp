#include "ScriptedTerminal.h"

#include <cerrno>
#include <stdexcept>

#include "support/SocketWait.h"

namespace pcpos::component::test {

namespace {
const asio::ip::tcp::endpoint kLoopback(asio::ip::make_address("127.0.0.1"), 0);

bool Readable(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
    return pcpos::test::ReadableWithin(socket, timeout);
}

// Whether a non-blocking connect that did not complete at once is still on
// its way, rather than failed.
bool ConnectInProgress() {
#ifdef _WIN32
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
#else
    return errno == EINPROGRESS;
#endif
}
}  // namespace

bool Peer::Fill(std::chrono::milliseconds timeout) {
    if (closed_ || !Readable(socket_, timeout)) return false;
    std::array<std::uint8_t, 4096> chunk{};
    asio::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    if (ec) {
        closed_ = true;
        return false;
    }
    decoder_.Feed(chunk.data(), n);
    return true;
}

std::optional<protocol::Message> Peer::Read(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto m = decoder_.Next()) return m;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !Fill(left)) return std::nullopt;
    }
}

void Peer::Write(const std::vector<std::uint8_t>& bytes) {
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes), ec);
}

bool Peer::WaitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        Fill(left);
    }
    return true;
}

void Peer::Close() {
    asio::error_code ignored;
    socket_.close(ignored);
    closed_ = true;
}

ScriptedTerminal::ScriptedTerminal(Script script) : ScriptedTerminal(std::move(script), kLoopback) {}

ScriptedTerminal::ScriptedTerminal(Script script, const asio::ip::tcp::endpoint& where)
    : script_(std::move(script)), acceptor_(io_, where), address_(where.address()) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { Serve(); });
}

ScriptedTerminal::~ScriptedTerminal() {
    stopping_ = true;
    // A blocking accept only returns for a connection: give it one.
    asio::io_context io;
    asio::ip::tcp::socket poke(io);
    asio::error_code ignored;
    poke.connect(asio::ip::tcp::endpoint(address_, port_), ignored);
    thread_.join();
}

void ScriptedTerminal::Serve() {
    while (!stopping_) {
        asio::error_code ec;
        asio::ip::tcp::socket socket(io_);
        acceptor_.accept(socket, ec);
        if (ec || stopping_) return;
        ++connections_;
        Peer peer(std::move(socket));
        script_(peer);
    }
}

UnansweredListener::UnansweredListener() : acceptor_(io_) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind(kLoopback);
    acceptor_.listen(0);
    port_ = acceptor_.local_endpoint().port();
    // Queue connections nobody accepts until one gets no answer: from then
    // on the listener drops every new attempt.
    const auto target = asio::ip::tcp::endpoint(kLoopback.address(), port_);
    for (int i = 0; i < 16; ++i) {
        asio::ip::tcp::socket s(io_);
        s.open(asio::ip::tcp::v4());
        s.non_blocking(true);
        // asio's own connect waits for completion; the plain call does not.
        const int rc = ::connect(s.native_handle(), target.data(), static_cast<int>(target.size()));
        if (rc != 0 && ConnectInProgress()) {
            if (!pcpos::test::WritableWithin(s, std::chrono::milliseconds(200))) {
                fillers_.push_back(std::move(s));
                return;
            }
        }
        fillers_.push_back(std::move(s));
    }
#ifdef _WIN32
    // Windows' own stack refuses an attempt on a full accept queue; under
    // Wine the host's stack leaves it unanswered as Linux does.
    throw NoUnansweredAttempt(
        "every loopback connection attempt is answered here (accepted or refused), "
        "so none can be left pending");
#else
    throw std::runtime_error("could not fill the accept queue of a loopback listener");
#endif
}

}  // namespace pcpos::component::test
