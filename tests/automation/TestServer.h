#pragma once
// A minimal server wrapper over the runtime's TOleServer, with its own class
// and interface ids, that records the events it is handed.
#include <functional>
#include <vector>

#include "automation/OleServer.h"

namespace probes {

inline constexpr ole::Guid kServerClass{0x5D2C9E01, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
inline constexpr ole::Guid kServerIntf{0x5D2C9E02, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
inline constexpr ole::Guid kServerEvents{0x5D2C9E03, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};

class TestServer : public ole::TOleServer {
public:
    explicit TestServer(rtl::TComponent* owner = nullptr, const ole::Guid& clsid = kServerClass)
        : ole::TOleServer(owner), data_{clsid, kServerIntf, kServerEvents} {
        InitServer();
    }
    ~TestServer() override { ReleaseEventDispatch(); }

    void SetupServerData() override { FServerData = &data_; }
    void DispatchEvent(ole::DISPID dispId, std::vector<ole::Variant>& params) override {
        ++deliveredAnywhere;  // static: still countable if a dead server were reached
        ++events;
        lastId = dispId;
        lastParams = params;
        if (onEvent) onEvent(dispId, params);
    }

    using ole::TOleServer::ConnectEvents;
    using ole::TOleServer::DisconnectEvents;

    std::function<void(ole::DISPID, std::vector<ole::Variant>&)> onEvent;
    int events = 0;
    ole::DISPID lastId = 0;
    std::vector<ole::Variant> lastParams;
    static inline int deliveredAnywhere = 0;

private:
    ole::TServerData data_;
};

}  // namespace probes
