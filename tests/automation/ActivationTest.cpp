// Activation by class id: running objects, registered classes, and the
// messages a console user sees when neither is there.
#include <gtest/gtest.h>

#include "support/Runtime.h"
#include "Probes.h"
#include "TestServer.h"
#include "automation/Activation.h"
#include "automation/Errors.h"

namespace ole = pcpos::ole;

namespace {

using ole::ComPtr;
using ole::Guid;
using ole::HRESULT;
using pcpos_test::ExpectedStatusText;
using pcpos_test::RuntimeIsSystems;
using probes::Counted;
using probes::Refs;
using probes::U8;

// The payment component's class id; nothing in this test program registers it
// unless a case does so itself.
constexpr Guid kPaymentClass{0x24AF1275, 0x4E31, 0x4F79, {0xAD, 0x99, 0x80, 0xAD, 0x59, 0x45, 0x06, 0x6A}};
constexpr const char* kPaymentClassSuffix = ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}";

// Wine serves the running object table from its RPC service; where the test
// prefix cannot reach it every use waits and ends in "RPC server unavailable".
// That is the machine's state, not a rule of ours.
constexpr std::uint32_t kRpcServerUnavailable = 0x800706BAu;

// A factory that makes a fresh Counted per call, tagged so tests can tell
// which registration served them.
struct CountingFactory {
    int calls = 0;
    std::vector<ole::IDispatch*> made;

    ole::ClassFactory Factory() {
        return [this](const Guid& iid, void** ppv) {
            ++calls;
            auto object = ole::MakeObject<Counted>();
            made.push_back(object.Get());
            return object->QueryInterface(iid, ppv);
        };
    }
};

TEST(Activation, ARegisteredClassMakesANewInstanceEveryTime) {
    CountingFactory factory;
    ole::ClassRegistration reg(probes::kServerClass, factory.Factory());
    ComPtr<ole::IUnknown> first = ole::CreateComObject(probes::kServerClass);
    ComPtr<ole::IUnknown> second = ole::CreateComObject(probes::kServerClass);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(factory.calls, 2);
    EXPECT_EQ(Refs(first.Get()), 1u) << "the caller holds the only reference";
}

TEST(Activation, ALaterRegistrationHidesAnEarlierOneUntilRevoked) {
    if (RuntimeIsSystems())
        GTEST_SKIP() << "the system's class table keeps serving the first registration of a class id";
    CountingFactory older, newer;
    ole::ClassRegistration first(probes::kServerClass, older.Factory());
    {
        ole::ClassRegistration second(probes::kServerClass, newer.Factory());
        ole::CreateComObject(probes::kServerClass);
        EXPECT_EQ(newer.calls, 1);
        EXPECT_EQ(older.calls, 0);
    }
    ole::CreateComObject(probes::kServerClass);
    EXPECT_EQ(older.calls, 1);
    EXPECT_EQ(newer.calls, 1);
}

TEST(Activation, NothingRegisteredNamesTheClassInTheMessage) {
    try {
        ole::CreateComObject(kPaymentClass);
        FAIL();
    } catch (const ole::EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), ole::REGDB_E_CLASSNOTREG);
        EXPECT_EQ(U8(e.Message()), ExpectedStatusText(0x80040154u, "Class not registered") + kPaymentClassSuffix);
    }
    try {
        ole::GetActiveOleObject(kPaymentClass);
        FAIL();
    } catch (const ole::EOleSysError& e) {
        if (RuntimeIsSystems() && e.ErrorCode() == ole::MakeStatus(kRpcServerUnavailable))
            GTEST_SKIP() << "the running object table is out of reach in this prefix";
        EXPECT_EQ(e.ErrorCode(), ole::MK_E_UNAVAILABLE);
        EXPECT_EQ(U8(e.Message()), ExpectedStatusText(0x800401E3u, "Operation unavailable") + kPaymentClassSuffix);
    }
}

TEST(Activation, AFailingFactoryKeepsItsStatusAndText) {
    struct Case {
        std::uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {0x80041234u, "OLE error 80041234"},
        {0x8007000Eu, "Not enough memory resources are available to complete this operation"},
        {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    };
    for (const auto& c : cases) {
        ole::ClassRegistration reg(kPaymentClass, [&](const Guid&, void** ppv) {
            *ppv = nullptr;
            return ole::MakeStatus(c.status);
        });
        try {
            ole::CreateComObject(kPaymentClass);
            ADD_FAILURE() << c.message;
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(c.status));
            EXPECT_EQ(U8(e.Message()), ExpectedStatusText(c.status, c.message) + kPaymentClassSuffix);
        }
    }
}

TEST(Activation, ARunningObjectComesBeforeARegisteredClass) {
    CountingFactory factory;
    ole::ClassRegistration reg(probes::kServerClass, factory.Factory());
    std::atomic<int> destroyed{0};
    auto running = ole::MakeObject<Counted>(&destroyed);
    ole::DWORD cookie = 0;
    const HRESULT registered = ole::RegisterActiveObject(running.Get(), probes::kServerClass, &cookie);
    if (RuntimeIsSystems() && registered == ole::MakeStatus(kRpcServerUnavailable))
        GTEST_SKIP() << "the running object table is out of reach in this prefix";
    ASSERT_EQ(registered, ole::S_OK);
    // The system's table holds its entry through a marshalled reference,
    // which may count more than once; ours holds exactly one.
    if (RuntimeIsSystems())
        EXPECT_GE(Refs(running.Get()), 2u) << "the running table keeps its own reference";
    else
        EXPECT_EQ(Refs(running.Get()), 2u) << "the running table keeps its own reference";

    probes::TestServer server;
    EXPECT_EQ(server.ConnectKind(), ole::ckRunningOrNew);
    ComPtr<ole::IUnknown> got = server.ObtainServer();
    EXPECT_EQ(got.Get(), static_cast<ole::IUnknown*>(running.Get()));
    EXPECT_EQ(ole::GetActiveOleObject(probes::kServerClass).Get(), got.Get());
    EXPECT_EQ(factory.calls, 0);
    got.Reset();

    ASSERT_EQ(ole::RevokeActiveObject(cookie), ole::S_OK);
    EXPECT_EQ(Refs(running.Get()), 1u);
    EXPECT_EQ(ole::RevokeActiveObject(cookie), ole::E_INVALIDARG);

    // Once it is gone, the class makes a new one.
    got = server.ObtainServer();
    EXPECT_EQ(factory.calls, 1);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(got.Get(), static_cast<ole::IUnknown*>(factory.made[0]));
    running.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(Activation, RegistrationRejectsMissingArguments) {
    ole::DWORD cookie = 0;
    EXPECT_EQ(ole::CoRegisterClass(probes::kServerClass, nullptr, &cookie), ole::E_INVALIDARG);
    EXPECT_EQ(ole::RegisterActiveObject(nullptr, probes::kServerClass, &cookie), ole::E_INVALIDARG);
    EXPECT_EQ(ole::CoRevokeClass(0xFFFFFFF0u), ole::E_INVALIDARG);
    EXPECT_EQ(ole::CoCreateInstance(probes::kServerClass, ole::IID_IUnknown, nullptr), ole::E_POINTER);
}

}  // namespace
