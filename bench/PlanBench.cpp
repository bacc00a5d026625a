// pcpos-cli test's own cost: what the plan runner adds to the terminal's time.
// The reference component and the simulator run in this process, on
// 127.0.0.1; the apartment is this thread's.
//
// 1. One case (a fresh instance, the settings pushed, an order id set, a sale
//    and four expectations checked) through RunPlans, against the same calls
//    made directly on a fresh adapter: settings, SetOrderId, the sale and
//    its result read, the fields compared by hand.
// 2. The acceptance plan (docs/plans/acceptance.txt) whole, against the sum
//    of its steps' round trips, each step run alone through the step code
//    `run` uses, one instance per case as the plan has.
//
//   bench_plan [pairs] [plan pairs]     (defaults 200 and 5)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Harness.h"
#include "Plan.h"
#include "ResultFields.h"
#include "Steps.h"
#include "automation/Apartment.h"
#include "component/ReferenceComponent.h"
#include "simulator/Simulator.h"

namespace cli = pcpos::cli;
namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

std::unique_ptr<pcpos::TPcPosActivexControl> Fresh() {
    return std::unique_ptr<pcpos::TPcPosActivexControl>(pcpos::TPcPosActivexControl::Create(nullptr));
}

const char* kCase =
    "case approved sale carries its order id\n"
    "SetOrderId \"bench-1\"\n"
    "AsyncSaleTransaction\n"
    "expect event = SaleResultEvent\n"
    "expect ResponseCode = 00\n"
    "expect OrderId = bench-1\n"
    "expect Rrn ~ ^[0-9]{12}$\n";

// The case by hand: what a program of its own would do for the same check.
double DirectCase(const cli::Connection& connection) {
    const auto start = bench::Clock::now();
    auto pcPos = Fresh();
    cli::ApplyRequestSettings(*pcPos, connection, cli::kDefaultAmount);
    if (!pcPos->SetOrderId(u"bench-1")) bench::Fatal("SetOrderId refused");
    bool done = false, ok = false;
    pcPos->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
        [&](rtl::TObject*, pcpos::_PcPosTransactionResult* r) {
            using R = pcpos::_PcPosTransactionResult;
            const rtl::String code = pcpos::ReadText(r, &R::get_ResponseCode);
            const rtl::String order = pcpos::ReadText(r, &R::get_OrderId);
            const rtl::String rrn = pcpos::ReadText(r, &R::get_Rrn);
            ok = code == u"00" && order == u"bench-1" && rrn.size() == 12;
            done = true;
        }));
    pcPos->AsyncSaleTransaction();
    const auto apartment = ole::Apartment::Current();
    const auto deadline = start + std::chrono::seconds(10);
    while (!done) {
        if (bench::Clock::now() > deadline) bench::Fatal("no sale result within 10 s");
        apartment->WaitAndRun(std::chrono::milliseconds(100));
    }
    pcPos.reset();
    if (!ok) bench::Fatal("the direct sale was not what the case expects");
    return bench::SecondsSince(start);
}

double PlanRun(const cli::CheckedPlans& plans, const cli::PlanOptions& options, cli::Interrupts& interrupts,
               int wantStatus) {
    std::ostringstream out, err;
    const auto start = bench::Clock::now();
    const int status = cli::RunPlans(plans, options, Fresh, {out, err}, interrupts);
    const double seconds = bench::SecondsSince(start);
    if (status != wantStatus) bench::Fatal("the plan gave " + std::to_string(status) + ":\n" + out.str() + err.str());
    return seconds;
}

// The acceptance plan's steps, case by case, read with `run`'s own reader;
// --abort-after is taken out and set as the plan sets it.
std::vector<std::vector<cli::detail::Step>> StepsOf(const std::string& text, const cli::ScriptOptions& options) {
    std::vector<std::vector<cli::detail::Step>> cases;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        std::string error;
        if (!cli::detail::SplitWords(line, words, error)) bench::Fatal(error);
        if (words.empty() || words[0][0] == '#' || words[0] == "expect") continue;
        if (words[0] == "case") {
            cases.emplace_back();
            continue;
        }
        std::optional<std::chrono::milliseconds> abortAfter;
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "--abort-after") {
                abortAfter = std::chrono::milliseconds(static_cast<int>(std::atof(words[i + 1].c_str()) * 1000));
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                            words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
                break;
            }
        cli::detail::Step step;
        if (cli::detail::ParseWords(words, options, step, error) != cli::detail::Parsed::Step)
            bench::Fatal("the plan's line '" + line + "': " + error);
        step.call.wait.abortAfter = abortAfter;
        cases.back().push_back(std::move(step));
    }
    return cases;
}

// Each step's round trip alone, summed; the instance and its settings per
// case are outside the figure.
double StepsAlone(const std::vector<std::vector<cli::detail::Step>>& cases, const cli::Connection& connection,
                  cli::Interrupts& interrupts) {
    double sum = 0;
    for (const auto& steps : cases) {
        auto pcPos = Fresh();
        cli::ApplyRequestSettings(*pcPos, connection, cli::kDefaultAmount);
        for (const cli::detail::Step& step : steps) {
            std::ostringstream out;
            const auto start = bench::Clock::now();
            cli::detail::RunStep(*pcPos, step, {out, out}, interrupts);
            sum += bench::SecondsSince(start);
        }
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 200;
    const int planPairs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (pairs < 10 || planPairs < 3) bench::Fatal("at least 10 pairs and 3 plan pairs");
    if (ole::Failed(ole::CoInitialize())) bench::Fatal("no apartment");
    pcpos::component::RegisterReferenceComponent();

    pcpos::simulator::Options simulatorOptions;
    simulatorOptions.listen = "127.0.0.1";
    simulatorOptions.port = 0;
    simulatorOptions.quiet = true;
    simulatorOptions.default_outcome = pcpos::simulator::Outcome::approve;
    pcpos::simulator::Simulator simulator(simulatorOptions);
    const std::uint16_t port = simulator.Start();
    const cli::Connection connection{"127.0.0.1", std::to_string(port), std::nullopt};

    cli::Interrupts interrupts;
    cli::PlanOptions options;
    options.connection = connection;
    std::ostringstream complaints;
    const auto one = cli::CheckPlans({cli::PlanText{"bench.txt", kCase}}, options, complaints);
    if (!one) bench::Fatal("the case does not check: " + complaints.str());

    std::ifstream file(PCPOS_ACCEPTANCE_PLAN);
    const std::string acceptanceText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto acceptance = cli::CheckPlans({cli::PlanText{"acceptance.txt", acceptanceText}}, options, complaints);
    if (!acceptance) bench::Fatal("the acceptance plan does not check: " + complaints.str());
    cli::ScriptOptions lines;
    const auto steps = StepsOf(acceptanceText, lines);

    const bench::Paired timed = bench::AlternatePairs(
        pairs, [&] { return PlanRun(*one, options, interrupts, 0); }, [&] { return DirectCase(connection); }, 20);
    const std::vector<double>& cand = timed.candidate;
    const std::vector<double>& floor = timed.floor;
    const bench::Paired planTimed = bench::AlternatePairs(
        planPairs, [&] { return PlanRun(*acceptance, options, interrupts, 0); },
        [&] { return StepsAlone(steps, connection, interrupts); });
    const std::vector<double>& planCand = planTimed.candidate;
    const std::vector<double>& planFloor = planTimed.floor;

    std::vector<bench::Row> rows;
    rows.push_back(bench::RatioRow("test: one case (fresh instance, settings, sale, 4 expectations) vs. direct calls",
                                   bench::Summarize(cand), bench::Summarize(floor),
                                   bench::Summarize(bench::PairedRatios(cand, floor)), 1.2));
    rows.push_back(bench::RatioRow("test: acceptance plan whole vs. the sum of its steps' round trips",
                                   bench::Summarize(planCand), bench::Summarize(planFloor),
                                   bench::Summarize(bench::PairedRatios(planCand, planFloor)), 1.2));
    // A missed goal shows as FAIL in the table; scripts/bench.sh turns it into its exit status.
    bench::Report("pcpos-cli test: the plan runner's own cost", rows);
    return 0;
}
