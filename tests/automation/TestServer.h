#pragma once
// A minimal server wrapper over the runtime's TOleServer, with its own class
// and interface ids, that records the events it is handed.
#include <functional>
#include <vector>

#include "automation/OleServer.h"

namespace probes {

inline constexpr pcpos::ole::Guid kServerClass{
    0x5D2C9E01, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
inline constexpr pcpos::ole::Guid kServerIntf{
    0x5D2C9E02, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
inline constexpr pcpos::ole::Guid kServerEvents{
    0x5D2C9E03, 0x7A4B, 0x4C3D, {0x9E, 0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};

class TestServer : public pcpos::ole::TOleServer {
public:
    explicit TestServer(pcpos::rtl::TComponent* owner = nullptr, const pcpos::ole::Guid& clsid = kServerClass)
        : pcpos::ole::TOleServer(owner), data_{clsid, kServerIntf, kServerEvents} {
        InitServer();
    }
    ~TestServer() override { ReleaseEventDispatch(); }

    void SetupServerData() override { FServerData = &data_; }
    void DispatchEvent(pcpos::ole::DISPID dispId, std::vector<pcpos::ole::Variant>& params) override {
        ++deliveredAnywhere;  // static: still countable if a dead server were reached
        ++events;
        lastId = dispId;
        lastParams = params;
        if (onEvent) onEvent(dispId, params);
    }

    using pcpos::ole::TOleServer::ConnectEvents;
    using pcpos::ole::TOleServer::DisconnectEvents;

    std::function<void(pcpos::ole::DISPID, std::vector<pcpos::ole::Variant>&)> onEvent;
    int events = 0;
    pcpos::ole::DISPID lastId = 0;
    std::vector<pcpos::ole::Variant> lastParams;
    static inline int deliveredAnywhere = 0;

private:
    pcpos::ole::TServerData data_;
};

}  // namespace probes
