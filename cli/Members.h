#pragma once
// The component's default interface as pcpos-cli offers it: every operation
// with its parameters, what it returns, and which event answers it; and the
// properties, which are read by name and written with --set. One table, so
// `members`, `call` and --set never disagree, built from the interface's
// rows in PcPosMembers.h, so it cannot miss or misspell a member.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "Record.h"

namespace pcpos::cli {

enum class ParamType { Integer, Text };

struct Param {
    const char* name;
    ParamType type;
};

enum class Returns { Nothing, Boolean, Text, Integer, Record };

// What a call handed back, before it is read.
struct CallResult {
    Returns kind = Returns::Nothing;
    bool boolean = false;
    rtl::String text;
    std::int32_t integer = 0;
    RecordKind record = RecordKind::Unknown;
    ole::ComPtr<ole::IDispatch> object;  // the record's own interface pointer
};

// Arguments as typed; each member converts its own, all before it calls.
using Arguments = std::span<const std::string>;

struct Member {
    const char* name = "";
    std::vector<Param> params;
    Returns returns = Returns::Nothing;
    RecordKind record = RecordKind::Unknown;
    // Answered later by an event: the one the contract names, or, where it
    // names none (0), whichever of the events comes first.
    bool async = false;
    ole::DISPID event = 0;
    // Answered by `event` any number of times (a discovery: one answer per
    // terminal found), so the answers are collected for a while.
    bool collects = false;
    // A property: read by `call`, written by --set.
    bool property = false;
    bool writable = false;
    std::function<CallResult(TPcPosActivexControl&, Arguments)> call;
    // Properties only: the write --set makes, the way the window writes.
    std::function<void(TPcPosActivexControl&, const std::string&)> write;
};

// Operations in the interface's order, then the properties.
const std::vector<Member>& Members();
// By name, case-insensitively as automation names are; nullptr if none.
const Member* FindMember(const std::string& name);

// The event's name in the event interface ("SaleResultEvent").
const char* EventName(ole::DISPID dispId);

// "AsyncLastTransactions(count: integer, type_: integer)" and what it gives.
std::string Signature(const Member& member);
std::string Outcome(const Member& member);

}  // namespace pcpos::cli
