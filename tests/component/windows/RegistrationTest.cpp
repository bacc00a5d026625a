// Registration must never hurt a machine that carries another server for the
// class: these run against the real registry (a private Wine prefix in CI)
// under a class identifier of the tests' own.
#include <gtest/gtest.h>
#include <olectl.h>

#include <functional>
#include <map>
#include <string>

#include "component/windows/Registration.h"

namespace {

using namespace pcpos::component::windows;

// Plants registry keys, calls RegisterServer and UnregisterServer, and checks the outcome by
// reading the registry back. WriteValue and ReadValue handle single values under the class key,
// while Take and Collect turn a whole key into a Snapshot, so that a test can compare the state
// before registering with the state after unregistering. The two parameterized fixtures run their
// tests once for the machine and once for the current user; the plain one uses both scopes
// together. Each fixture deletes the test keys before and after a test, because what one leaves
// behind would count as an existing server for the next.
constexpr wchar_t kClsid[] = L"{6C1F0A52-93D4-4B7E-9E0A-5A4F3C2B1D90}";
constexpr wchar_t kOurs[] = L"C:\\pcpos\\pcpos-component.dll";
constexpr wchar_t kForeign[] = L"C:\\Program Files\\Vendor\\PcPosActivex.dll";

// Tests address one hive directly and not HKEY_CLASSES_ROOT, whose merged view would not tell
// which scope an entry came from.
HKEY Root(RegistryScope scope) { return scope == RegistryScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
std::wstring ClassPath() { return std::wstring(L"Software\\Classes\\CLSID\\") + kClsid; }

void WriteValue(RegistryScope scope, const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(Root(scope), (ClassPath() + sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Returns "<absent>" where the value is missing, is not a REG_SZ or does not fit the buffer, so
// that a missing value can be told from one that is present but empty.
std::wstring ReadValue(RegistryScope scope, const std::wstring& sub, const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(Root(scope), (ClassPath() + sub).c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
        return L"<absent>";
    return buffer;
}

bool ClassKeyExists(RegistryScope scope) {
    HKEY key = nullptr;
    // Any failure to open the key counts as absent, not just a missing key.
    if (RegOpenKeyExW(Root(scope), ClassPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Every key under the class key, with its values (name = type:data).
using Snapshot = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

// Walks the key depth first and stores each key under its path relative to the starting one.
void Collect(HKEY key, const std::wstring& path, Snapshot& into) {
    // Indexing creates the entry even when the key holds no values, so an empty key left behind
    // still makes two snapshots differ.
    auto& values = into[path];
    // What a test plants has to fit these buffers: the loop below ends at the first value that
    // does not.
    wchar_t name[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i) {
        // The lengths go in as capacities and come out as actual sizes, so they are set anew for
        // every value; otherwise a short name would leave too little room for the next one.
        DWORD nameLength = 256, type = 0, bytes = sizeof data;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
        // The type is part of the text, so a value restored with the same data but another type is
        // noticed. REG_SZ is 1, which makes a threading model read "1:Both".
        std::wstring text = std::to_wstring(type);
        text += L':';
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text.append(reinterpret_cast<const wchar_t*>(data));
        } else {
            // Other types are spelled out byte by byte in decimal: a REG_DWORD of 1 becomes
            // "4:1,0,0,0,".
            for (DWORD b = 0; b < bytes; ++b) {
                text.append(std::to_wstring(data[b]));
                text += L',';
            }
        }
        // The default value is enumerated with an empty name and so lands under L"".
        values[name] = text;
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = 256;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        // Starting from an empty path, the first level reads "\InprocServer32", with the leading
        // backslash the expected snapshots also use.
        std::wstring subPath = path;
        subPath += L'\\';
        subPath.append(name);
        Collect(sub, subPath, into);
        RegCloseKey(sub);
    }
}

// A missing class key gives an empty map, while an existing key without values gives one entry
// with the path L"". The two compare unequal, so a leftover bare class key fails a test.
Snapshot Take(RegistryScope scope) {
    Snapshot s;
    HKEY key = nullptr;
    if (RegOpenKeyExW(Root(scope), ClassPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    Collect(key, L"", s);
    RegCloseKey(key);
    return s;
}

// For failure messages only: each wide character is cut to one char, which keeps ASCII readable.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Prints a snapshot one key at a time, its values indented below, so that a failed comparison can
// be read by eye.
std::string Show(const Snapshot& s) {
    std::string text;
    for (const auto& [path, values] : s) {
        text.append("[").append(Narrow(path)).append("]\n");
        for (const auto& [name, value] : values)
            text.append("  ").append(Narrow(name)).append(" = ").append(Narrow(value)).append("\n");
    }
    return text;
}

// The parameter is the scope, and each TEST_P passes it on to every helper and to the functions
// under test.
class RegistrationTest : public ::testing::TestWithParam<RegistryScope> {
protected:
    // Clears at the start as well, since a run that was aborted may not have reached TearDown. The
    // result is ignored: the key is normally absent here.
    void SetUp() override { RegDeleteTreeW(Root(GetParam()), ClassPath().c_str()); }
    void TearDown() override { RegDeleteTreeW(Root(GetParam()), ClassPath().c_str()); }

    // The two fields after the file are the ProgIDs, as WithProgIds shows; left empty, they keep
    // these tests to the class key.
    ServerEntry Ours() const { return {kClsid, L"test class", kOurs, {}, {}, {}}; }
    // The threading model is "Both" on purpose: our own entries use "Apartment", so the value
    // tells whose entry is in place.
    void PlantForeignServer() {
        WriteValue(GetParam(), L"", nullptr, L"the real component");
        WriteValue(GetParam(), L"\\InprocServer32", nullptr, kForeign);
        WriteValue(GetParam(), L"\\InprocServer32", L"ThreadingModel", L"Both");
    }
};

TEST_P(RegistrationTest, FreshMachineGetsAnApartmentInprocEntryAndLosesItAgain) {
    RegistrationOutcome r = RegisterServer(Ours(), GetParam(), false);
    ASSERT_EQ(r.status, S_OK) << std::string(r.message.begin(), r.message.end());
    // The sentence pcpos-cli register prints says where it wrote.
    const std::wstring written =
        std::wstring(GetParam() == RegistryScope::Machine ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") +
        ClassPath() + L" with InprocServer32";
    EXPECT_NE(r.message.find(written), std::wstring::npos) << Narrow(r.message);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Apartment");

    // Registering twice is harmless; unregistering removes the class key.
    EXPECT_EQ(RegisterServer(Ours(), GetParam(), false).status, S_OK);
    EXPECT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_FALSE(ClassKeyExists(GetParam()));
}

TEST_P(RegistrationTest, ForeignServerSurvivesRegisterAndUnregister) {
    PlantForeignServer();
    RegistrationOutcome r = RegisterServer(Ours(), GetParam(), false);
    // Without force the refusal is an error status, and the message must let a user identify the
    // other server by its file and its description.
    EXPECT_EQ(r.status, SELFREG_E_CLASS);
    EXPECT_NE(r.message.find(kForeign), std::wstring::npos) << "the message names the other server's file";
    EXPECT_NE(r.message.find(L"\"the real component\""), std::wstring::npos) << "and its own name for itself";
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);

    // Unregistering reports success although nothing of ours is there: finding another server is a
    // reason to leave it alone, not a failure.
    EXPECT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(GetParam(), L"", nullptr), L"the real component");
}

// Checks the round trip through a forced takeover: the file and threading model are ours in
// between, and both of the other server's values return afterwards.
TEST_P(RegistrationTest, ForcedRegistrationGivesTheForeignServerBackOnUnregister) {
    PlantForeignServer();
    ASSERT_EQ(RegisterServer(Ours(), GetParam(), true).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Apartment");

    ASSERT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Both");
}

TEST_P(RegistrationTest, LocalServerCountsAsAnotherServer) {
    WriteValue(GetParam(), L"\\LocalServer32", nullptr, L"C:\\Vendor\\pcpos.exe /automation");
    EXPECT_EQ(RegisterServer(Ours(), GetParam(), false).status, SELFREG_E_CLASS);
    // RegisteredServer answers for the in-process entry alone, so a class with just a
    // LocalServer32 reads as empty although registration was refused on account of it.
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), L"");
    EXPECT_EQ(ReadValue(GetParam(), L"\\LocalServer32", nullptr), L"C:\\Vendor\\pcpos.exe /automation");
}

// What a machine may hold under the class id before our registration.
struct Prior {
    const char* name;
    bool force;  // what registering over it takes
    // Takes the scope as an argument because the table is shared by both runs of the test and is
    // built before any fixture exists.
    std::function<void(RegistryScope)> plant;
};

// Force goes with the rows that name an actual server, in-process or local. A ProgID alone, or an
// InprocServer32 key without a file, does not stand in the way, but its values must still come
// back.
const Prior kPriors[] = {
    {"an in-process server with its model and description", true,
     [](RegistryScope scope) {
         WriteValue(scope, L"", nullptr, L"the real component");
         WriteValue(scope, L"\\InprocServer32", nullptr, kForeign);
         WriteValue(scope, L"\\InprocServer32", L"ThreadingModel", L"Both");
     }},
    {"an in-process server without model or description", true,
     [](RegistryScope scope) { WriteValue(scope, L"\\InprocServer32", nullptr, kForeign); }},
    {"a local server with a description and a ProgID", true,
     [](RegistryScope scope) {
         WriteValue(scope, L"", nullptr, L"the real component");
         WriteValue(scope, L"\\LocalServer32", nullptr, L"C:\\Vendor\\pcpos.exe /automation");
         WriteValue(scope, L"\\ProgID", nullptr, L"Vendor.PcPos.1");
     }},
    {"a class key with a ProgID and no server", false,
     [](RegistryScope scope) { WriteValue(scope, L"\\ProgID", nullptr, L"Vendor.PcPos.1"); }},
    {"an empty in-process server key", false,
     [](RegistryScope scope) { WriteValue(scope, L"\\InprocServer32", L"ThreadingModel", L"Free"); }},
};

// For each prior state the test plants, registers twice, unregisters and compares whole snapshots.
// A value that was lost, altered, given another type or left over makes the maps differ, without
// the test naming each value.
TEST_P(RegistrationTest, UnregisteringGivesBackExactlyWhatRegisteringFound) {
    for (const Prior& prior : kPriors) {
        SCOPED_TRACE(prior.name);
        // SetUp runs once for the test and not for each row, so what the previous row planted is
        // cleared here.
        RegDeleteTreeW(Root(GetParam()), ClassPath().c_str());
        prior.plant(GetParam());
        const Snapshot before = Take(GetParam());

        const RegistrationOutcome r = RegisterServer(Ours(), GetParam(), prior.force);
        ASSERT_EQ(r.status, S_OK) << Narrow(r.message);
        EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
        EXPECT_EQ(ReadValue(GetParam(), L"", nullptr), L"test class");
        // Registering again keeps the record of the first time.
        ASSERT_EQ(RegisterServer(Ours(), GetParam(), prior.force).status, S_OK);
        // pcpos-cli register's marker goes with our entry, also from a key
        // that was there before.
        WriteValue(GetParam(), L"\\InprocServer32", L"PcPosRegisteredByCli", kOurs);

        const RegistrationOutcome u = UnregisterServer(Ours(), GetParam());
        EXPECT_EQ(u.status, S_OK) << Narrow(u.message);
        const Snapshot after = Take(GetParam());
        EXPECT_EQ(after, before) << "before:\n" << Show(before) << "after:\n" << Show(after);
    }
}

TEST_P(RegistrationTest, AForcedEntryOfTheEarlierReleaseIsStillUndone) {
    // What a forced registration wrote before it recorded what it found: the
    // displaced file and model only.
    WriteValue(GetParam(), L"", nullptr, L"test class");
    WriteValue(GetParam(), L"\\InprocServer32", nullptr, kOurs);
    WriteValue(GetParam(), L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    WriteValue(GetParam(), L"\\InprocServer32", L"PcPosDisplacedServer", kForeign);
    WriteValue(GetParam(), L"\\InprocServer32", L"PcPosDisplacedThreadingModel", L"Both");

    ASSERT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    const Snapshot expected{
        {L"", {{L"", L"1:test class"}}},
        {L"\\InprocServer32", {{L"", std::wstring(L"1:") + kForeign}, {L"ThreadingModel", L"1:Both"}}}};
    EXPECT_EQ(Take(GetParam()), expected) << Show(Take(GetParam()));
}

// The ProgIDs follow the class's rule: made only where nothing is, removed
// only when they are this registration's.
constexpr wchar_t kProgId[] = L"PcPosTest.Component";
constexpr wchar_t kVersionedProgId[] = L"PcPosTest.Component.1";

// Adds two keys that lie beside the class key and not under it, so the base fixture's cleanup does
// not reach them and Take does not see them.
class ProgIdRegistrationTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        CleanProgIds();
    }
    void TearDown() override {
        RegistrationTest::TearDown();
        CleanProgIds();
    }
    void CleanProgIds() {
        for (const wchar_t* p : {kProgId, kVersionedProgId})
            RegDeleteTreeW(Root(GetParam()), (std::wstring(L"Software\\Classes\\") + p).c_str());
    }
    ServerEntry WithProgIds() const { return {kClsid, L"test class", kOurs, kProgId, kVersionedProgId, {}}; }
    // Writes the default value of the ProgID key, or of a subkey such as "\CLSID" or "\CurVer"; an
    // empty sub means the ProgID key itself.
    void WriteProgId(const wchar_t* progId, const std::wstring& sub, const std::wstring& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(Root(GetParam()), (std::wstring(L"Software\\Classes\\") + progId + sub).c_str(), 0,
                                  nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // The class key and both ProgID keys, each under its own name.
    Snapshot TakeAll() const {
        Snapshot all;
        // The prefix keeps the class's paths apart from those of the ProgIDs: "\ProgID" becomes
        // "CLSID\ProgID", while a ProgID's own link reads "PcPosTest.Component\CLSID".
        for (auto& [path, values] : Take(GetParam())) all[L"CLSID" + path] = values;
        for (const wchar_t* p : {kProgId, kVersionedProgId}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(Root(GetParam()), (std::wstring(L"Software\\Classes\\") + p).c_str(), 0, KEY_READ,
                              &key) != ERROR_SUCCESS)
                continue;
            // An absent ProgID key was skipped above and adds no entry, so creating one by mistake
            // shows as a difference.
            Collect(key, p, all);
            RegCloseKey(key);
        }
        return all;
    }
};

// The links must agree in both directions: the class names both ProgIDs, both name the class, and
// the unversioned one points to the versioned one through CurVer.
TEST_P(ProgIdRegistrationTest, BothProgIdsNameTheClassAndGoWithIt) {
    // The second round meets our own ProgIDs, which must not count as another component's.
    for (int round = 0; round < 2; ++round) {
        const RegistrationOutcome r = RegisterServer(WithProgIds(), GetParam(), false);
        ASSERT_EQ(r.status, S_OK) << Narrow(r.message);
    }
    const std::wstring clsid = std::wstring(L"1:") + kClsid;
    const Snapshot all = TakeAll();
    EXPECT_EQ(all.at(L"CLSID\\ProgID").at(L""), std::wstring(L"1:") + kVersionedProgId) << Show(all);
    EXPECT_EQ(all.at(L"CLSID\\VersionIndependentProgID").at(L""), std::wstring(L"1:") + kProgId);
    EXPECT_EQ(all.at(std::wstring(kProgId) + L"\\CLSID").at(L""), clsid);
    EXPECT_EQ(all.at(std::wstring(kProgId) + L"\\CurVer").at(L""), std::wstring(L"1:") + kVersionedProgId);
    EXPECT_EQ(all.at(std::wstring(kVersionedProgId) + L"\\CLSID").at(L""), clsid);
    EXPECT_EQ(all.count(std::wstring(kVersionedProgId) + L"\\CurVer"), 0u);

    // The second round finds nothing left to remove and must still report success.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(UnregisterServer(WithProgIds(), GetParam()).status, S_OK);
    EXPECT_EQ(TakeAll(), Snapshot{}) << Show(TakeAll());
}

// Each case plants its keys, tries without force, forces only where that was refused, and
// unregisters. The snapshot taken after planting is the measure at every stage.
TEST_P(ProgIdRegistrationTest, WhatAnotherComponentHoldsStaysAsItWas) {
    const wchar_t* const otherClass = L"{0F0E0D0C-0B0A-0908-0706-050403020100}";
    struct Case {
        const char* name;
        // This also picks the path below: a failure status leads to the forced attempt, while S_OK
        // means the first call has already registered.
        HRESULT unforced;  // what registering without force says
        std::function<void()> plant;
    } cases[] = {
        {"our versioned ProgID names another class", SELFREG_E_CLASS,
         [&] { WriteProgId(kVersionedProgId, L"\\CLSID", otherClass); }},
        {"our ProgID names another class", SELFREG_E_CLASS,
         [&] {
             WriteProgId(kProgId, L"", L"another component");
             WriteProgId(kProgId, L"\\CLSID", otherClass);
             WriteProgId(kProgId, L"\\CurVer", L"Other.Component.7");
         }},
        {"a stand-in serves the class under its own ProgID", SELFREG_E_CLASS,
         [&] {
             WriteValue(GetParam(), L"", nullptr, L"a stand-in");
             WriteValue(GetParam(), L"\\InprocServer32", nullptr, kForeign);
             WriteValue(GetParam(), L"\\ProgID", nullptr, L"Standin.Component");
             WriteValue(GetParam(), L"\\TypeLib", nullptr, L"{78050834-1AD3-4B19-B21B-7F3B74CDCC38}");
         }},
        {"our ProgID already names the class, made by hand", S_OK,
         [&] {
             WriteProgId(kProgId, L"\\CLSID", kClsid);
             WriteProgId(kProgId, L"\\CurVer", L"PcPosTest.Component.9");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeW(Root(GetParam()), ClassPath().c_str());
        CleanProgIds();
        c.plant();
        const Snapshot before = TakeAll();

        const RegistrationOutcome r = RegisterServer(WithProgIds(), GetParam(), false);
        EXPECT_EQ(r.status, c.unforced) << Narrow(r.message);
        if (FAILED(r.status)) {
            EXPECT_EQ(TakeAll(), before) << "a refused registration writes nothing\n" << Show(TakeAll());
            // Forced, the class is ours until unregistered; the other's
            // ProgIDs are not touched even then.
            const RegistrationOutcome f = RegisterServer(WithProgIds(), GetParam(), true);
            ASSERT_EQ(f.status, S_OK) << Narrow(f.message);
            EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
        }
        const Snapshot registered = TakeAll();
        // Compares only the keys planted outside the class key, since registering is expected to
        // change those under "CLSID". rfind with position 0 tests for that prefix, and at() throws
        // if a planted ProgID key has vanished.
        for (const auto& [path, values] : before) {
            if (path.rfind(L"CLSID", 0) != 0) {
                EXPECT_EQ(registered.at(path), values) << Narrow(path);
            }
        }

        ASSERT_EQ(UnregisterServer(WithProgIds(), GetParam()).status, S_OK);
        EXPECT_EQ(TakeAll(), before) << "before:\n" << Show(before) << "after:\n" << Show(TakeAll());
    }
}

INSTANTIATE_TEST_SUITE_P(Scopes, ProgIdRegistrationTest, ::testing::Values(RegistryScope::Machine, RegistryScope::User),
                         [](const auto& info) {
                             return info.param == RegistryScope::Machine ? std::string("Machine") : std::string("User");
                         });

INSTANTIATE_TEST_SUITE_P(Scopes, RegistrationTest, ::testing::Values(RegistryScope::Machine, RegistryScope::User),
                         [](const auto& info) {
                             return info.param == RegistryScope::Machine ? std::string("Machine") : std::string("User");
                         });

// The current user's classes come before the machine's: a per-user
// registration must not hide another file that serves the machine.
class PerUserOverMachine : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Clears both scopes, because these tests register in one while the other holds an entry.
    static void Clean() {
        for (RegistryScope scope : {RegistryScope::Machine, RegistryScope::User})
            RegDeleteTreeW(Root(scope), ClassPath().c_str());
    }
    static ServerEntry Ours() { return {kClsid, L"test class", kOurs, {}, {}, {}}; }
};

// The obstacle lies in the other hive: the user's scope is empty, yet registering there is refused
// because it would take precedence over the machine's server.
TEST_F(PerUserOverMachine, RefusesWhenAnotherFileServesTheMachineUnlessForced) {
    struct Case {
        const char* name;
        const wchar_t* sub;
        const wchar_t* server;
    } cases[] = {
        {"in-process", L"\\InprocServer32", kForeign},
        {"local server", L"\\LocalServer32", L"C:\\Vendor\\pcpos.exe /automation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        WriteValue(RegistryScope::Machine, c.sub, nullptr, c.server);
        // The machine's entry must equal this after refusal, forcing and removal: work in the
        // user's scope may read the other hive but not write to it.
        const Snapshot machine = Take(RegistryScope::Machine);

        const RegistrationOutcome r = RegisterServer(Ours(), RegistryScope::User, false);
        EXPECT_EQ(r.status, SELFREG_E_CLASS);
        EXPECT_NE(r.message.find(c.server), std::wstring::npos) << Narrow(r.message);
        // A refusal must come before anything is written, so not even an empty class key may
        // appear.
        EXPECT_FALSE(ClassKeyExists(RegistryScope::User));

        // Forced, it hides the machine's server for this user until removed.
        ASSERT_EQ(RegisterServer(Ours(), RegistryScope::User, true).status, S_OK);
        EXPECT_EQ(RegisteredServer(kClsid, RegistryScope::User), kOurs);
        EXPECT_EQ(UnregisterServer(Ours(), RegistryScope::User).status, S_OK);
        EXPECT_FALSE(ClassKeyExists(RegistryScope::User));
        EXPECT_EQ(Take(RegistryScope::Machine), machine);
    }
}

// The file decides and not the mere presence of a machine entry: both scopes name the same DLL
// here, so nothing would be hidden and no force is needed.
TEST_F(PerUserOverMachine, OurOwnMachineEntryIsNoObstacle) {
    ASSERT_EQ(RegisterServer(Ours(), RegistryScope::Machine, false).status, S_OK);
    EXPECT_EQ(RegisterServer(Ours(), RegistryScope::User, false).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, RegistryScope::User), kOurs);
}

// The true rows cover what may differ between two spellings of one file: letter case, surrounding
// quotes, and "sub\.." which collapses to the directory above. The false rows hold the limits: the
// same file name in another directory is another file, and an empty path does not match.
TEST(SameFileTest, ComparesFullPathsWithoutRegardToCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"C:\\pcpos\\pcpos-component.dll", L"c:\\PCPOS\\PcPos-Component.DLL", true},
        {L"C:\\pcpos\\pcpos-component.dll", L"\"C:\\pcpos\\pcpos-component.dll\"", true},
        {L"C:\\pcpos\\sub\\..\\pcpos-component.dll", L"C:\\pcpos\\pcpos-component.dll", true},
        {L"C:\\pcpos\\pcpos-component.dll", L"C:\\other\\pcpos-component.dll", false},
        {L"C:\\pcpos\\pcpos-component.dll", L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << std::wstring(c.a).size();
}

}  // namespace
