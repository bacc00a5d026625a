#pragma once
// Result objects read in full. A component built with the platform's tools
// describes its records in type information, fields the interface contract
// does not list included; those are read field by field, in the order the
// type information gives, by late binding. A component that describes
// nothing is read as the contract lists the fields, by position.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PcPosActivex_TLB.h"

namespace pcpos::cli {

struct RecordField;
struct ListItem;

// One value of a result, as read.
struct Value {
    enum class Kind { Empty, Null, Text, Integer, Real, Boolean, Record, List, Unreadable };
    Kind kind = Kind::Empty;
    std::string text;  // Text (UTF-8); Unreadable: why
    std::int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string type;                 // Record: the type's name, where it is known
    bool described = false;           // Record: read from type information
    std::vector<RecordField> fields;  // Record
    std::vector<ListItem> items;      // List

    static Value Str(std::string text);
    static Value Int(std::int64_t value);
    static Value Bool(bool value);
};

struct RecordField {
    std::string name;
    Value value;
};

struct ListItem {
    std::int64_t index;  // the array's own
    Value value;
};

// The record interfaces of the contract, for reading an object that gives no
// type information.
enum class RecordKind { Unknown, Transaction, LogResult, Log, CardInfo, AccountsInfo, DeviceInfo };
const char* RecordTypeName(RecordKind kind);

// Reads `object` and everything it holds. With type information every
// property getter without arguments is read; without, the fields that the
// contract lists for `kind` (none for a kind whose fields it does not list).
// A failing read raises the component's description, as a field read does.
Value ReadRecord(ole::IUnknown* object, RecordKind kind);

// Formatting: plain text ("Name: value" lines, nested records and lists
// indented below their field; a value that is no record on a line of its
// own), and JSON (records as objects in field order, lists as arrays).
std::string FormatPlain(const Value& value);
nlohmann::ordered_json ToJson(const Value& value);

}  // namespace pcpos::cli
