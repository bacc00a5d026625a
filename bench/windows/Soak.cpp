// Many sales in one process through the system's COM, as a shop's test rig
// runs them for hours: whatever is registered under the component's class id
// (our DLL in the benchmark's prefix) against the terminal simulator, with the
// faults the simulator offers mixed in. It checks that every sale ends in
// exactly one result, and that the process's handles, GDI and USER objects
// and private bytes stop growing once the first sales have warmed it up: a
// leak of one handle or one result object per sale shows as thousands here.
//
//   pcpos-bench-soak.exe PORT [sales]     (PORT: the simulator's; default 10000 sales)
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "RequestSettings.h"
#include "automation/Apartment.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

struct Usage {
    DWORD handles = 0;
    DWORD gdi = 0;
    DWORD user = 0;
    DWORD windows = 0;
    std::uint64_t privateBytes = 0;
};

// Wine answers GetProcessHandleCount with 0; asking each small handle value
// whether it is open gives the same count on both systems.
DWORD OpenHandles() {
    DWORD n = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &n) && n != 0) return n;
    for (std::uintptr_t h = 4; h < (1u << 18); h += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) ++n;
    }
    return n;
}

// Committed private pages, walked rather than read from the process counters,
// which Wine leaves at zero.
std::uint64_t PrivateBytes() {
    std::uint64_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (auto* p = static_cast<const char*>(nullptr); VirtualQuery(p, &info, sizeof info) == sizeof info;
         p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;  // wrapped at the top
    }
    return total;
}

BOOL CALLBACK CountOwnWindow(HWND w, LPARAM counter) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) ++*reinterpret_cast<DWORD*>(counter);
    return TRUE;
}

// The windows this process owns, message-only ones included (the apartment's
// and a component's event windows are of that kind): the USER objects a
// component most easily leaks, countable where GetGuiResources is not.
DWORD OwnWindows() {
    DWORD n = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&n));
    for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
        CountOwnWindow(w, reinterpret_cast<LPARAM>(&n));
    return n;
}

Usage Measure() {
    Usage u;
    u.handles = OpenHandles();
    u.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    u.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    u.windows = OwnWindows();
    u.privateBytes = PrivateBytes();
    return u;
}

// What the simulator does with an amount, and how the sale must end. Held
// sales are aborted by the benchmark, as an operator would.
enum class Ending { Approved, Declined, Failed, Aborted };
struct Fault {
    const char16_t* amount;
    Ending ending;
    const char* name;
};
constexpr Fault kMix[] = {
    {u"10000", Ending::Approved, "approve"},     {u"1051", Ending::Declined, "decline"},
    {u"4000", Ending::Failed, "drop"},           {u"5000", Ending::Failed, "garbage"},
    {u"3000", Ending::Aborted, "held, aborted"},
};

bool EndsAs(Ending e, LONG status, std::u16string_view code) {
    switch (e) {
        case Ending::Approved:
            return status == 0 && code == u"00";
        case Ending::Declined:
            return status > 0 || (status == 0 && code != u"00");
        case Ending::Failed:
            return status < 0;
        case Ending::Aborted:
            return status == -3;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pcpos-bench-soak PORT [sales]\n");
        return 64;
    }
    const int port = std::atoi(argv[1]);
    const int sales = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int warmUp = sales / 20;
    if (ole::Failed(ole::CoInitialize())) {
        std::fprintf(stderr, "the apartment could not be initialised\n");
        return 1;
    }
    int status = 0;
    {
        auto apartment = ole::Apartment::Current();
        pcpos::TPcPosActivexControl pcPos(nullptr);
        int results = 0;
        int wrongEnding = 0;
        int current = 0;
        std::vector<int> resultsPerSale(static_cast<std::size_t>(sales), 0);
        pcPos.SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
            [&](rtl::TObject*, pcpos::_PcPosTransactionResult* r) {
                ++results;
                ++resultsPerSale[static_cast<std::size_t>(current)];
                LONG code = 0;
                ole::BStr responseCode;
                if (ole::Failed(r->get_PcPosStatusCode(&code)) ||
                    ole::Failed(r->get_ResponseCode(responseCode.Put())) ||
                    !EndsAs(kMix[static_cast<std::size_t>(current) % std::size(kMix)].ending, code,
                            responseCode.View()))
                    ++wrongEnding;
            }));
        pcPos.SetConnectionType(0);
        pcPos.SetIp(u"127.0.0.1");
        pcPos.SetPort(port);
        pcPos.SetRetryTimeOut(pcpos::kRetryTimeOutText);
        pcPos.SetResponseTimeout(pcpos::kResponseTimeoutText);

        Usage baseline;
        const auto started = std::chrono::steady_clock::now();
        for (current = 0; current < sales; ++current) {
            if (current == warmUp) baseline = Measure();
            const Fault& f = kMix[static_cast<std::size_t>(current) % std::size(kMix)];
            pcPos.SetAmount(f.amount);
            const int before = results;
            pcPos.AsyncSaleTransaction();
            if (f.ending == Ending::Aborted) {
                // Give the sale time to reach the terminal, so that most aborts
                // take the road of a held sale rather than of one not yet sent.
                apartment->PumpUntil([&] { return results != before; }, std::chrono::milliseconds(20));
                pcPos.AbortOperation();
            }
            if (!apartment->PumpUntil([&] { return results != before; }, std::chrono::seconds(30))) {
                std::fprintf(stderr, "sale %d (%s): no result within 30 s\n", current, f.name);
                status = 1;
                break;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A second result for a sale would come late: give it the time to.
        --current;
        apartment->PumpUntil([] { return false; }, std::chrono::milliseconds(500));
        pcPos.SetOnSaleResultEvent({});
        const Usage end = Measure();

        int missing = 0, doubled = 0;
        for (int n : resultsPerSale) {
            if (n == 0) ++missing;
            if (n > 1) ++doubled;
        }
        const auto grew = [](std::uint64_t a, std::uint64_t b) {
            return static_cast<long long>(b) - static_cast<long long>(a);
        };
        const long long handles = grew(baseline.handles, end.handles);
        const long long gdi = grew(baseline.gdi, end.gdi);
        const long long user = grew(baseline.user, end.user);
        const long long windows = grew(baseline.windows, end.windows);
        const long long bytes = grew(baseline.privateBytes, end.privateBytes);
        const bool once = status == 0 && missing == 0 && doubled == 0 && results == sales;
        const bool flat = handles <= 16 && gdi <= 16 && user <= 16 && windows <= 16 && bytes <= 1024 * 1024;

        std::printf("soak (Windows, under Wine): %d sales in %.1f s (%.2f ms each), mix", sales, seconds,
                    1000.0 * seconds / sales);
        for (const Fault& f : kMix) std::printf(" %s", f.name);
        std::printf("\n%-44s %12s %12s %10s %s\n", "after warm-up (first sales)", "baseline", "end", "growth", "goal");
        std::printf("%-44s %12lu %12lu %+10lld <= 16\n", "  handles", static_cast<unsigned long>(baseline.handles),
                    static_cast<unsigned long>(end.handles), handles);
        std::printf("%-44s %12lu %12lu %+10lld <= 16\n", "  GDI objects", static_cast<unsigned long>(baseline.gdi),
                    static_cast<unsigned long>(end.gdi), gdi);
        std::printf("%-44s %12lu %12lu %+10lld <= 16\n", "  USER objects", static_cast<unsigned long>(baseline.user),
                    static_cast<unsigned long>(end.user), user);
        std::printf("%-44s %12lu %12lu %+10lld <= 16\n", "  windows of the process",
                    static_cast<unsigned long>(baseline.windows), static_cast<unsigned long>(end.windows), windows);
        if (baseline.gdi == 0 && end.gdi == 0)
            std::printf(
                "  (GDI and USER objects read 0: this system does not count them; the windows row stands in)\n");
        std::printf("%-44s %12llu %12llu %+10lld <= 1048576\n", "  private bytes (committed)",
                    static_cast<unsigned long long>(baseline.privateBytes),
                    static_cast<unsigned long long>(end.privateBytes), bytes);
        std::printf("%-44s %d results, %d sales without one, %d with more, %d ended otherwise than their fault\n",
                    "  results", results, missing, doubled, wrongEnding);
        std::printf("soak: %s\n", once && flat && wrongEnding == 0 ? "pass" : "FAIL");
        if (!once || !flat || wrongEnding != 0) status = 1;
    }
    ole::CoUninitialize();
    return status;
}
