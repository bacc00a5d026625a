#pragma once
// One step of `call`, `run` or `shell`, so that the three run a member the
// same way: Call.cpp defines them, Script.cpp strings them together (and
// `test`, Plan.cpp, reads its steps as `run` reads them). Only for the
// command files.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Members.h"

namespace pcpos::cli::detail {

// The member exists, takes as many arguments as given, and every --set names
// a writable property; otherwise says why on `err` (one line), with the
// nearest names for one that is unknown (`alsoKnown`: the words a script
// takes besides the members, such as `wait`).
bool CheckCall(const CallOptions& options, std::ostream& err, const Member*& member,
               const std::vector<std::string>& alsoKnown = {});

// The window's settings step when a connection is given, else the amount
// alone when given.
void ApplySettings(TPcPosActivexControl& pcPos, const std::optional<Connection>& connection,
                   const std::optional<std::string>& amount);

// A checked call: its settings (connection and amount when given), its --set
// writes, the member, then what it gives printed as `call` prints it. An
// Async... member waits for its answering event; a discovery collects its
// answers. Returns the step's exit status.
int CallMember(TPcPosActivexControl& pcPos, const Member& member, const CallOptions& options, Output io,
               Interrupts& interrupts);

// `wait`: the next of the seven events, or only `event` when not 0, printed
// as an Async... call's answer (member "wait"), with the same rules for
// Ctrl+C and the time limit.
int WaitForEvent(TPcPosActivexControl& pcPos, ole::DISPID event, bool json, const WaitLimit& wait, Output io,
                 Interrupts& interrupts, const Seen& seen = {});

// The shell between its steps: every event is printed as it arrives (as a
// `wait` prints it) until the handlers are cleared or a step sets its own.
// `around`, when given, is handed each printing to run (the prompt's reader
// prints it above the prompt).
using Printer = std::function<void(const std::function<void()>& print)>;
void ShowEvents(TPcPosActivexControl& pcPos, bool json, Output io, const Printer& around = {});
void ClearHandlers(TPcPosActivexControl& pcPos);

// A line of a script, read (Script.cpp).
struct Step {
    int line = 0;
    bool isWait = false;
    ole::DISPID event = 0;  // wait: the one awaited, 0 for any
    const Member* member = nullptr;
    CallOptions call;
};

enum class Parsed { Step, Nothing, Error };

// A line's words, split as a shell would (the small rule in Script.cpp).
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// One line into a step, checked as `call` checks its command line; `error`
// says what is wrong, without the line's number.
// `known`: the words besides the members a line may start with, for the
// nearest names when it starts with none of them.
Parsed ParseLine(const std::string& line, const ScriptOptions& options, Step& step, std::string& error,
                 const std::vector<std::string>& known = {});
// The same for a line already split (not empty).
Parsed ParseWords(const std::vector<std::string>& words, const ScriptOptions& options, Step& step, std::string& error,
                  const std::vector<std::string>& known = {});
int RunStep(TPcPosActivexControl& pcPos, const Step& step, Output io, Interrupts& interrupts);
// An event by its DISPID (16-22) or its name in any case; 0 for none.
ole::DISPID EventByName(const std::string& word);

}  // namespace pcpos::cli::detail
