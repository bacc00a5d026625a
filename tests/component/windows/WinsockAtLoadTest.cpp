// Loading pcpos-component.dll must not start the sockets library: that would
// run WSAStartup inside DllMain (through static initialisers), under the
// loader lock, and WSACleanup there again at unload. The program below never
// starts it either, so its own first socket shows whether the DLL did.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "LoadedDll.h"

namespace pcpos::component::test {
namespace {

class WinsockAtLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ole::Succeeded(ole::CoInitialize())); }
    void TearDown() override { ole::CoUninitialize(); }

    static int SocketError() {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return WSAGetLastError();
        closesocket(s);
        return 0;
    }
};

TEST_F(WinsockAtLoad, TheDllStartsTheSocketsLibraryOnItsFirstSaleNotWhenLoaded) {
    HMODULE dll = LoadLibraryW(WindowsPath(PCPOS_COMPONENT_DLL).c_str());
    ASSERT_NE(dll, nullptr) << "cannot load " << PCPOS_COMPONENT_DLL;
    EXPECT_EQ(SocketError(), WSANOTINITIALISED) << "loading the DLL started the sockets library";

    auto component = CreateFrom(dll);
    ASSERT_TRUE(component);
    EXPECT_EQ(SocketError(), WSANOTINITIALISED) << "making an instance started the sockets library";

    SimulatorProgram simulator;
    ASSERT_NE(simulator.Port(), 0) << simulator.Output();
    {
        Sale sale(component, simulator.Port(), u"10000");
        ASSERT_TRUE(sale.Wait());
        EXPECT_EQ(sale.responseCode, "00");
    }
    // Started for the process now, and left started: its counterpart would
    // have to run at unload, inside DllMain again.
    EXPECT_EQ(SocketError(), 0);
    component.Reset();
}

}  // namespace
}  // namespace pcpos::component::test
