#pragma once
// The search for terminals on the /24 network of an IPv4 address: one probe
// ("identify", answered by "identity") per address x.y.z.1 to x.y.z.254 at
// one port, a bounded number at once, each bounded in time, the whole search
// ended by its own deadline. Runs entirely on the io_context it is started
// on; the reports and the end arrive on that context's thread. Nothing here
// resolves names, sends datagrams or reaches beyond the 254 addresses.
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Timing.h"

namespace pcpos::component {

// Probes that may be under way at once: enough that a quiet /24 (where
// every probe waits out its time) is covered in four rounds, few enough
// that a busy network sees no more than a handful of connections per host.
inline constexpr std::size_t kSearchProbesAtOnce = 64;
// Addresses searched: the /24 without its network (.0) and broadcast
// (.255) addresses.
inline constexpr std::size_t kSearchAddresses = 254;
// The `tiemout` a search takes, in milliseconds.
inline constexpr std::int32_t kMinSearchTimeout = 100;
inline constexpr std::int32_t kMaxSearchTimeout = 120000;
// A probe never gets less than this, however short the search, unless the
// search itself ends first.
inline constexpr Millis kMinProbeTime{20};

// What the search is asked to do, once its parameters are checked.
struct SearchPlan {
    asio::ip::address_v4 network;  // x.y.z.0
    std::uint16_t port = 0;
    Millis timeout{0};
};

// The plan for the address in `ip` (an IPv4 literal, trimmed by the
// caller), or a readable reason why there is none in `problem`.
struct SearchCheck {
    SearchPlan plan;
    std::string problem;
};
SearchCheck CheckSearch(const std::string& ip, std::int32_t port, std::int32_t timeout);

// How long one probe may take when `timeout` is the whole search's: long
// enough for every round of kSearchProbesAtOnce to fit in it.
Millis ProbeTime(Millis timeout);

// What a found terminal reports: "ADDR:PORT serial_number=S model=M
// terminal_id=T" (docs/component.md).
std::string FoundText(const asio::ip::address_v4& address, std::uint16_t port, const std::string& serialNumber,
                      const std::string& model, const std::string& terminalId);

struct SearchEnd {
    bool aborted = false;
    std::size_t found = 0;
    std::size_t probed = 0;  // addresses whose probe was started
};

class Search : public std::enable_shared_from_this<Search> {
public:
    using Found = std::function<void(std::string text)>;
    using Done = std::function<void(SearchEnd)>;

    // `found` is called once per terminal that answers in time, `done`
    // exactly once, after the last `found`, when every address has been
    // answered or given up on, at the deadline, or after Abort().
    static std::shared_ptr<Search> Start(asio::io_context& io, SearchPlan plan, Found found, Done done);

    // Thread-safe and idempotent.
    void Abort();

    Search(asio::io_context& io, SearchPlan plan, Found found, Done done);
    ~Search();

private:
    struct Probe;
    using Clock = std::chrono::steady_clock;

    void Begin();
    void Launch();
    void StartProbe(std::size_t host);
    void OnConnected(const std::shared_ptr<Probe>& probe);
    void ReadFrom(const std::shared_ptr<Probe>& probe);
    void EndProbe(const std::shared_ptr<Probe>& probe);
    void Finish(bool aborted);

    asio::io_context& io_;
    SearchPlan plan_;
    Found found_;
    Done done_;
    asio::steady_timer deadline_;
    Clock::time_point end_;
    Millis probeTime_;
    std::size_t nextHost_ = 1;
    std::size_t foundCount_ = 0;
    std::uint32_t nextId_ = 1;
    bool finished_ = false;
    std::vector<std::shared_ptr<Probe>> running_;
};

}  // namespace pcpos::component
