#pragma once
// pcpos-cli's `test`: acceptance plans. A plan is a `run` script cut into
// cases (`case NAME`), with `expect` lines that check the step before them.
// Every case runs on a fresh component instance with the command line's
// settings pushed, so nothing one case sets reaches the next.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"

namespace pcpos::cli {

struct PlanOptions {
    std::optional<Connection> connection;
    std::optional<std::string> amount;
    bool json = false;                 // one JSON object per case instead of the text lines
    WaitLimit wait{};                  // each step's, unless the step gives its own --timeout
    std::optional<std::string> junit;  // the JUnit report's file
};

// A plan as read: its name (as given, for messages and the report) and text.
struct PlanText {
    std::string name;
    std::string text;
};

struct CheckedPlan;
// Plans read and checked whole, ready to run.
struct CheckedPlans {
    std::vector<std::shared_ptr<const CheckedPlan>> plans;
};

// Reads a plan file; a file that cannot be read is said on `err` with the
// system's reason.
std::optional<PlanText> ReadPlan(const std::string& file, std::ostream& err);

// Checks every plan as `run` checks a script, and the plan's own lines:
// every error is said as NAME:LINE: on `err`; nothing when any was found.
std::optional<CheckedPlans> CheckPlans(const std::vector<PlanText>& plans, const PlanOptions& options,
                                       std::ostream& err);

// Gives the adapter for one case, a new one each time; the component behind
// it is activated on its first use.
using AdapterSource = std::function<std::unique_ptr<TPcPosActivexControl>()>;

// Runs the cases in order: one line per case, each plan's summary, and the
// closing "N passed, N failed" (or a JSON object per case). kApproved when
// every case passed, kDeclined when one failed, kUsage when the report
// cannot be written (nothing is run then), kInterrupted on a second Ctrl+C
// (the report then holds the cases that ended).
int RunPlans(const CheckedPlans& plans, const PlanOptions& options, const AdapterSource& adapter, Output io,
             Interrupts& interrupts);

}  // namespace pcpos::cli
