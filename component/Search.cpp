#include "Search.h"

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <algorithm>
#include <array>
#include <optional>

#include "protocol/Protocol.h"

namespace pcpos::component {

namespace proto = pcpos::protocol;
using asio::ip::tcp;

namespace {

// Four dotted decimal numbers 0-255, nothing else. Read here rather than by
// the system, whose readers differ: Windows' takes "127.0.0" and
// "127.0.0.1:8888" too, and a search must not guess which network was meant.
// A part with a leading zero is refused, since some readers take it for octal.
std::optional<asio::ip::address_v4> ParseIpv4(const std::string& text) {
    std::uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        unsigned number = 0;
        while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9')
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        const std::size_t digits = at - start;
        if (digits == 0 || digits > 3 || number > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
        value = (value << 8) | number;
    }
    if (at != text.size()) return std::nullopt;
    return asio::ip::address_v4(value);
}

}  // namespace

SearchCheck CheckSearch(const std::string& ip, std::int32_t port, std::int32_t timeout) {
    SearchCheck c;
    // An address literal only: no name is looked up.
    const std::optional<asio::ip::address_v4> parsed = ParseIpv4(ip);
    const asio::ip::address_v4 address = parsed.value_or(asio::ip::address_v4());
    if (ip.empty()) {
        c.problem = "the search needs an IPv4 address in Ip, which is empty";
    } else if (!parsed) {
        c.problem = "the search needs an IPv4 address in Ip, and '" + ip + "' is not one";
    } else if (const auto first = address.to_bytes()[0]; first == 0 || first >= 224) {
        // No host of "this network", multicast or reserved range is a
        // terminal's; a search there could only reach what it must not.
        c.problem = "the search needs the IPv4 address of a host in Ip, and " + ip + " is not one";
    } else if (port < 1 || port > 65535) {
        c.problem = "Port must be between 1 and 65535 (it is " + std::to_string(port) + ")";
    } else if (timeout < kMinSearchTimeout || timeout > kMaxSearchTimeout) {
        c.problem = "tiemout must be between " + std::to_string(kMinSearchTimeout) + " and " +
                    std::to_string(kMaxSearchTimeout) + " milliseconds (it is " + std::to_string(timeout) + ")";
    }
    if (!c.problem.empty()) return c;
    c.plan.network = asio::ip::address_v4(address.to_uint() & 0xFFFFFF00u);
    c.plan.port = static_cast<std::uint16_t>(port);
    c.plan.timeout = Millis(timeout);
    return c;
}

Millis ProbeTime(Millis timeout) {
    constexpr auto rounds =
        static_cast<Millis::rep>((kSearchAddresses + kSearchProbesAtOnce - 1) / kSearchProbesAtOnce);
    return std::max(kMinProbeTime, timeout / rounds);
}

std::string FoundText(const asio::ip::address_v4& address, std::uint16_t port, const std::string& serialNumber,
                      const std::string& model, const std::string& terminalId) {
    return address.to_string() + ":" + std::to_string(port) + " serial_number=" + serialNumber + " model=" + model +
           " terminal_id=" + terminalId;
}

// One address's probe: connect, send "identify", read until its "identity"
// comes. Anything else (a refused or silent connection, an error frame,
// bytes that are not our frames, the probe's time running out) ends it
// without a report.
struct Search::Probe {
    Probe(asio::io_context& io, asio::ip::address_v4 address_, std::uint32_t id_)
        : socket(io), timer(io), address(address_), id(id_) {}

    tcp::socket socket;
    asio::steady_timer timer;
    asio::ip::address_v4 address;
    std::uint32_t id;
    std::vector<std::uint8_t> request;
    proto::FrameDecoder decoder;
    std::array<std::uint8_t, 1024> buffer{};
    bool ended = false;
};

Search::Search(asio::io_context& io, SearchPlan plan, Found found, Done done)
    : io_(io),
      plan_(plan),
      found_(std::move(found)),
      done_(std::move(done)),
      deadline_(io),
      probeTime_(ProbeTime(plan.timeout)) {}

Search::~Search() = default;

std::shared_ptr<Search> Search::Start(asio::io_context& io, SearchPlan plan, Found found, Done done) {
    auto search = std::make_shared<Search>(io, plan, std::move(found), std::move(done));
    asio::post(io, [search] { search->Begin(); });
    return search;
}

void Search::Abort() {
    asio::post(io_, [self = shared_from_this()] { self->Finish(true); });
}

void Search::Begin() {
    if (finished_) return;
    // The clock starts here, on the worker, so that a search queued behind
    // nothing still has its whole time.
    end_ = Clock::now() + plan_.timeout;
    deadline_.expires_at(end_);
    deadline_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->Finish(false);
    });
    Launch();
}

void Search::Launch() {
    while (!finished_ && running_.size() < kSearchProbesAtOnce && nextHost_ <= kSearchAddresses)
        StartProbe(nextHost_++);
    if (!finished_ && running_.empty() && nextHost_ > kSearchAddresses) Finish(false);
}

void Search::StartProbe(std::size_t host) {
    const asio::ip::address_v4 address(plan_.network.to_uint() | static_cast<std::uint32_t>(host));
    auto probe = std::make_shared<Probe>(io_, address, nextId_++);
    probe->request = proto::Encode(proto::IdentifyRequest{probe->id});
    running_.push_back(probe);

    const auto left = std::chrono::ceil<Millis>(end_ - Clock::now());
    probe->timer.expires_after(std::max(Millis(1), std::min(probeTime_, left)));
    probe->timer.async_wait([self = shared_from_this(), probe](const asio::error_code& ec) {
        if (!ec) self->EndProbe(probe);
    });
    probe->socket.async_connect(tcp::endpoint(address, plan_.port),
                                [self = shared_from_this(), probe](const asio::error_code& ec) {
                                    if (probe->ended) return;
                                    if (ec) {
                                        self->EndProbe(probe);
                                        return;
                                    }
                                    self->OnConnected(probe);
                                });
}

void Search::OnConnected(const std::shared_ptr<Probe>& probe) {
    asio::error_code ignored;
    probe->socket.set_option(tcp::no_delay(true), ignored);
    asio::async_write(probe->socket, asio::buffer(probe->request),
                      [self = shared_from_this(), probe](const asio::error_code& ec, std::size_t) {
                          if (probe->ended) return;
                          if (ec) self->EndProbe(probe);
                      });
    ReadFrom(probe);
}

void Search::ReadFrom(const std::shared_ptr<Probe>& probe) {
    probe->socket.async_read_some(
        asio::buffer(probe->buffer), [self = shared_from_this(), probe](const asio::error_code& ec, std::size_t n) {
            if (probe->ended) return;
            if (ec) {
                self->EndProbe(probe);
                return;
            }
            probe->decoder.Feed(probe->buffer.data(), n);
            try {
                while (std::optional<proto::Message> m = probe->decoder.Next()) {
                    const auto* identity = std::get_if<proto::IdentityResponse>(&*m);
                    // Whatever else a peer says first, it is not a terminal
                    // answering this probe.
                    if (!identity || identity->id != probe->id) {
                        self->EndProbe(probe);
                        return;
                    }
                    ++self->foundCount_;
                    const std::string text = FoundText(probe->address, self->plan_.port, identity->serial_number,
                                                       identity->model, identity->terminal_id);
                    self->EndProbe(probe);
                    self->found_(text);
                    return;
                }
            } catch (const proto::ProtocolError&) {
                self->EndProbe(probe);
                return;
            }
            self->ReadFrom(probe);
        });
}

// Closes the probe and lets the next address have its place.
void Search::EndProbe(const std::shared_ptr<Probe>& probe) {
    if (probe->ended) return;
    probe->ended = true;
    asio::error_code ignored;
    probe->socket.close(ignored);
    probe->timer.cancel();
    running_.erase(std::remove(running_.begin(), running_.end(), probe), running_.end());
    if (!finished_) asio::post(io_, [self = shared_from_this()] { self->Launch(); });
}

void Search::Finish(bool aborted) {
    if (finished_) return;
    finished_ = true;
    deadline_.cancel();
    // Moved out first: ending a probe takes it off the list.
    const std::vector<std::shared_ptr<Probe>> running = std::move(running_);
    running_.clear();
    for (const auto& probe : running) {
        probe->ended = true;
        asio::error_code ignored;
        probe->socket.close(ignored);
        probe->timer.cancel();
    }
    SearchEnd end;
    end.aborted = aborted;
    end.found = foundCount_;
    end.probed = nextHost_ - 1;
    done_(end);
}

}  // namespace pcpos::component
