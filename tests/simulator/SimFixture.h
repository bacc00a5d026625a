#pragma once

#include "TestClient.h"
#include "simulator/Simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pcpos::simulator::test {

namespace proto = pcpos::protocol;

/// An in-process simulator on an ephemeral loopback port whose readable
/// trace is captured instead of printed.
class SimFixture : public ::testing::Test {
protected:
    void TearDown() override {
        if (sim_) sim_->Stop();
    }

    std::uint16_t Start(Options options = {}) {
        options.listen = "127.0.0.1";
        options.port = 0;
        options.quiet = false;
        options.trace_sink = [this](std::string_view line) {
            std::lock_guard lock(trace_mutex_);
            trace_.emplace_back(line);
        };
        sim_ = std::make_unique<Simulator>(options);
        port_ = sim_->Start();
        return port_;
    }

    std::unique_ptr<TestClient> Connect() { return std::make_unique<TestClient>(port_); }

    std::vector<std::string> Trace() {
        std::lock_guard lock(trace_mutex_);
        return trace_;
    }

    /// Waits until the journal satisfies `done` (things the server does after
    /// the client has stopped listening, like noticing a disconnect).
    std::vector<JournalEntry> JournalWhen(const std::function<bool(const std::vector<JournalEntry>&)>& done) {
        for (int i = 0; i < 500; ++i) {
            auto j = sim_->Journal();
            if (done(j)) return j;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "journal never reached the expected state";
        return sim_->Journal();
    }

    std::unique_ptr<Simulator> sim_;
    std::uint16_t port_ = 0;
    std::mutex trace_mutex_;
    std::vector<std::string> trace_;
};

inline proto::SaleRequest Sale(std::uint32_t id, std::string amount, std::string order_id = "") {
    return proto::SaleRequest{id, std::move(amount), std::move(order_id)};
}

}  // namespace pcpos::simulator::test
