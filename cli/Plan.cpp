// pcpos-cli's `test`: a plan's steps are `run`'s lines, read and run by the
// same code (Steps.h); this file adds the cases, the expectations, the
// per-case instance and the report.
#include "Plan.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <system_error>

#include "Junit.h"
#include "Members.h"
#include "Record.h"
#include "Shown.h"
#include "Steps.h"
#include "Waiting.h"
#include "unicode/Path.h"
#include "unicode/Utf8.h"

namespace pcpos::cli {

namespace {

using namespace detail;
using Clock = std::chrono::steady_clock;

enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Matches };

struct OpName {
    const char* text;
    Op op;
};
// Looked up by whole word, so "<" is not taken for the start of "<=" and the order of the rows
// does not matter.
constexpr OpName kOps[] = {{"=", Op::Equal},   {"!=", Op::NotEqual},     {"<", Op::Less},   {"<=", Op::LessEqual},
                           {">", Op::Greater}, {">=", Op::GreaterEqual}, {"~", Op::Matches}};

// The operators that need numbers on both sides. For a field, = and != are left out because they
// compare text: a field holding "000042" fails `= 42` but passes `>= 42`.
bool Numeric(Op op) { return op == Op::Less || op == Op::LessEqual || op == Op::Greater || op == Op::GreaterEqual; }

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole text as a number: digits with an optional sign and fraction, as
// a terminal writes amounts and codes ("000042" is 42).
std::optional<double> Number(const std::string& text) {
    // from_chars takes a leading minus but no plus, so one plus is stepped over. It ignores the
    // locale, so the decimal sign is a point everywhere.
    if (text.empty()) return std::nullopt;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::fixed);
    // Characters left over make the text no number: "12 " stops at the blank, and "1e3" stops at
    // the e because the fixed format knows no exponent.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One step of a field's path: Logs, Logs[1], Count.
struct PathPart {
    std::string name;
    std::optional<std::int64_t> index;
};

bool NameChar(char c, bool first) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// Splits a dotted path into parts, each with at most one index: "Logs[1].Count" gives {Logs, 1}
// and {Count, none}. An empty name is refused, so "Logs." and "A..B" fail, and so does
// "Logs[1][2]", where a dot must follow the bracket. On failure `path` may already hold the parts
// read so far.
bool ParsePath(const std::string& text, std::vector<PathPart>& path) {
    std::size_t i = 0;
    for (;;) {
        PathPart part;
        const std::size_t start = i;
        while (i < text.size() && NameChar(text[i], i == start)) ++i;
        if (i == start) return false;
        part.name = text.substr(start, i - start);
        if (i < text.size() && text[i] == '[') {
            const std::size_t close = text.find(']', i);
            if (close == std::string::npos) return false;
            std::int64_t index = 0;
            const char* b = text.data() + i + 1;
            const char* e = text.data() + close;
            const auto [end, error] = std::from_chars(b, e, index);
            // The number must fill the brackets exactly: "[]", "[1x]" and a value too large for 64
            // bits are refused. Whether such an entry exists is known only once there is a result,
            // so Resolve() decides that.
            if (b == e || error != std::errc() || end != e) return false;
            part.index = index;
            i = close + 1;
        }
        path.push_back(std::move(part));
        if (i == text.size()) return true;
        if (text[i] != '.') return false;
        ++i;
    }
}

// One `expect` line, read completely before anything runs. `what` decides which fields count:
// `path` for Field, `event` for Event; `number` and `pattern` depend on the operator too.
struct Expectation {
    int line = 0;
    enum class What { Status, Event, Field } what = What::Field;
    std::string subject;  // as written
    std::vector<PathPart> path;
    Op op = Op::Equal;
    std::string opText = "=";
    std::string value;
    double number = 0;      // a numeric operator's value, and status's
    ole::DISPID event = 0;  // event's
    // Compiled while the plan is checked, so a bad expression is found before the first step.
    // Copies of the expectation share it.
    std::shared_ptr<const std::regex> pattern;
};

// A step together with the expectations written below it, which are checked in that order.
struct PlanStep {
    Step step;
    std::string text;  // the line as written, for the output
    std::vector<Expectation> expects;
};

struct PlanCase {
    int line = 0;
    std::string name;
    std::vector<PlanStep> steps;
};

// `expect WHAT [OP] VALUE`, its words after `expect`.
bool ParseExpect(const std::vector<std::string>& words, Expectation& e, std::string& error) {
    // The count includes the word `expect` itself: `expect Count 2` has three words and keeps the
    // default =, while `expect Count >= 2` has four.
    if (words.size() != 3 && words.size() != 4) {
        error = "expect takes WHAT [OP] VALUE (WHAT: status, event or a result field; OP: = != < <= > >= ~)";
        return false;
    }
    e.subject = words[1];
    e.value = words.back();
    if (words.size() == 4) {
        const OpName* found = nullptr;
        for (const OpName& o : kOps)
            if (words[2] == o.text) found = &o;
        if (!found) {
            error = "expect: '" + Shown(words[2]) + "' is none of the operators = != < <= > >= ~";
            return false;
        }
        e.op = found->op;
        e.opText = found->text;
    }
    // These two words are taken before field names, so a result's top-level field called Status or
    // Event is not what they check.
    if (SameWord(e.subject, "status")) {
        e.what = Expectation::What::Status;
    } else if (SameWord(e.subject, "event")) {
        e.what = Expectation::What::Event;
        if (e.op != Op::Equal && e.op != Op::NotEqual) {
            error = "expect event takes = or != only";
            return false;
        }
        // `event` stays 0, the same value StepOutcome starts with, so "none" needs no case of its
        // own in Check().
        if (SameWord(e.value, "none")) return true;  // no event brought the answer
        if ((e.event = EventByName(e.value)) == 0) {
            error = "expect event: '" + Shown(e.value) + "' is none of the events 16-22 (or none)";
            return false;
        }
        return true;
    } else if (!ParsePath(e.subject, e.path)) {
        error = "expect: '" + Shown(e.subject) + "' is not status, event or a field (Name, Name.Count, Name[1].Name)";
        return false;
    }
    // A pattern works on text, for a status as well, so this returns before the value is asked to
    // be a number.
    if (e.op == Op::Matches) {
        try {
            e.pattern = std::make_shared<const std::regex>(e.value, std::regex::ECMAScript);
        } catch (const std::regex_error& x) {
            error = "expect: '" + Shown(e.value) + "' is not a regular expression (" + x.what() + ")";
            return false;
        }
        return true;
    }
    // A status is compared as a number even with = and !=, so `expect status 00` accepts status 0.
    // A field with = or != keeps its value as text and needs no number.
    if (Numeric(e.op) || e.what == Expectation::What::Status) {
        const auto n = Number(e.value);
        if (!n) {
            error = "expect: " + e.opText + " compares numbers; '" + Shown(e.value) + "' is none";
            return false;
        }
        e.number = *n;
    }
    return true;
}

// --abort-after SECONDS, taken out of a step's words before `run` reads them.
bool TakeAbortAfter(std::vector<std::string>& words, std::optional<std::chrono::milliseconds>& after,
                    std::string& error) {
    // Starts after the command word. A bare "--" ends the search, so the same text behind it stays
    // an ordinary argument.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--") return true;
        std::string value;
        std::size_t taken = 1;
        if (words[i] == "--abort-after") {
            if (i + 1 == words.size()) {
                error = "--abort-after needs a value";
                return false;
            }
            value = words[i + 1];
            taken = 2;
        } else if (words[i].rfind("--abort-after=", 0) == 0) {
            // 14 is the length of "--abort-after=", its equals sign included.
            value = words[i].substr(14);
        } else {
            continue;
        }
        const auto seconds = Number(value);
        if (!seconds || *seconds <= 0 || *seconds > 24 * 60 * 60) {
            error = "--abort-after: '" + Shown(value) + "' is not a number of seconds above 0, up to 86400";
            return false;
        }
        // Adding 0.5 before the cut to an integer rounds to the nearest millisecond, so a product
        // that falls just short of a whole number does not lose one; 2.5 seconds give 2500.
        after = std::chrono::milliseconds(static_cast<std::int64_t>(*seconds * 1000 + 0.5));
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                    words.begin() + static_cast<std::ptrdiff_t>(i + taken));
        // After the erase the next unread word stands at `i`, and the loop's ++i would skip it.
        // `i` is at least 1 here, so it cannot wrap. When the option is given twice, the later
        // value stays.
        --i;
    }
    return true;
}

// What a step gave, for its expectations.
struct StepOutcome {
    // Starts as an approved step without event or result. RunCase() fills event and value through
    // the step's `seen` callback and the status from RunStep().
    int status = kApproved;
    ole::DISPID event = 0;
    std::optional<Value> value;
};

// The text that = and ~ compare and that failure messages quote. Check() turns records, lists and
// unreadable values away before it comes here.
std::string Scalar(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Text:
        case Value::Kind::Unreadable:
            return v.text;
        case Value::Kind::Integer:
            return std::to_string(v.integer);
        case Value::Kind::Real: {
            char buffer[64];
            // Writes the shortest digits that read back as the same double, whatever the locale:
            // 0.1 gives "0.1" and not a long tail.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.real);
            return std::string(buffer, r.ptr);
        }
        case Value::Kind::Boolean:
            return v.boolean ? "true" : "false";
        default:
            return "";
    }
}

// The value a path names, or why there is none.
std::optional<Value> Resolve(const Value& root, const std::vector<PathPart>& path, std::string& why) {
    // Walks from the root one part at a time with a pointer into the result, and copies only the
    // value it ends on. For "Logs[1].Count" it finds the field Logs, then its entry numbered 1,
    // then looks for Count inside that entry. `walked` keeps the path so far for the messages.
    const Value* at = &root;
    // Declared outside the loop because `at` may point to it after the round that filled it.
    Value count;
    std::string walked;
    for (const PathPart& part : path) {
        const std::string here = walked.empty() ? part.name : walked + "." + part.name;
        const Value* next = nullptr;
        if (at->kind == Value::Kind::Record) {
            for (const RecordField& f : at->fields)
                if (SameWord(f.name, part.name)) next = &f.value;
        }
        // Count is not stored in a list but made from its number of entries. A record's own field
        // of that name is found above and is used instead.
        if (!next && at->kind == Value::Kind::List && SameWord(part.name, "Count")) {
            count = Value::Int(static_cast<std::int64_t>(at->items.size()));
            next = &count;
        }
        if (!next) {
            why = "no field " + Shown(here);
            return std::nullopt;
        }
        walked = here;
        if (part.index) {
            if (next->kind != Value::Kind::List) {
                why = Shown(walked) + " is not a list";
                return std::nullopt;
            }
            const Value* item = nullptr;
            // Matched against the number each entry carries, not its position in the vector, so a
            // plan names entries as the result numbers them.
            for (const ListItem& i : next->items)
                if (i.index == *part.index) item = &i.value;
            walked += "[" + std::to_string(*part.index) + "]";
            if (!item) {
                why = "no entry " + Shown(walked) + " (" + std::to_string(next->items.size()) +
                      (next->items.size() == 1 ? " entry" : " entries") + ")";
                return std::nullopt;
            }
            next = item;
        }
        at = next;
    }
    return *at;
}

// An empty text is shown as a pair of quotes; otherwise a message would end in "got" with nothing
// after it.
std::string Got(const std::string& text) { return text.empty() ? std::string("\"\"") : Shown(text); }

// `actualNumber` means something only for the four ordering operators; for the others the caller
// may leave it at 0.
bool Compare(Op op, const std::string& actual, double actualNumber, const Expectation& e) {
    switch (op) {
        case Op::Equal:
            return actual == e.value;
        case Op::NotEqual:
            return actual != e.value;
        case Op::Less:
            return actualNumber < e.number;
        case Op::LessEqual:
            return actualNumber <= e.number;
        case Op::Greater:
            return actualNumber > e.number;
        case Op::GreaterEqual:
            return actualNumber >= e.number;
        case Op::Matches:
            // The pattern may match anywhere: `~ 42` accepts "000042", and only `~ ^42$` asks for
            // the whole text. ParseExpect() has set the pattern whenever the operator is Matches,
            // so the pointer is not null here.
            return std::regex_search(actual, *e.pattern);
    }
    return false;
}

// Nothing when the step meets the expectation, else the failure's message.
std::optional<std::string> Check(const Expectation& e, const StepOutcome& o) {
    const std::string expected = "expected " + Shown(e.subject) + " " + e.opText + " " + Got(e.value);
    std::string actual;
    double number = 0;
    switch (e.what) {
        case Expectation::What::Status: {
            actual = std::to_string(o.status);
            if (e.op == Op::Equal || e.op == Op::NotEqual) {
                const bool same = o.status == e.number;
                // One test serves both operators: = is met when `same` is true, != when it is
                // false. With status 0 and `!= 0`, `same` is true and the operator is not Equal,
                // so the expectation fails.
                if (same == (e.op == Op::Equal)) return std::nullopt;
                return expected + ", got " + actual;
            }
            // Ordering operators and patterns go on to Compare() below, the first with this
            // number, the second with the text.
            number = o.status;
            break;
        }
        case Expectation::What::Event: {
            const bool same = o.event == e.event;
            if (same == (e.op == Op::Equal)) return std::nullopt;
            return expected + ", got " +
                   (o.event == 0 ? std::string("none")
                                 : std::string(EventName(o.event)) + " (" + std::to_string(o.event) + ")");
        }
        case Expectation::What::Field: {
            // A result or field that is not there fails the expectation whatever the operator, !=
            // included, so a mistyped name cannot pass as "different".
            if (!o.value) return expected + ", got no result";
            std::string why;
            const auto v = Resolve(*o.value, e.path, why);
            if (!v) return expected + ", got " + why;
            if (v->kind == Value::Kind::Record || v->kind == Value::Kind::List)
                return expected + ", got a " + (v->kind == Value::Kind::List ? "list" : "record") +
                       " (name one of its fields, or Count)";
            if (v->kind == Value::Kind::Unreadable) return expected + ", got an unreadable value: " + Shown(v->text);
            actual = Scalar(*v);
            // Only now must the field's text be a number; "000042" is read as 42, and text such as
            // "n/a" is reported as no number.
            if (Numeric(e.op)) {
                const auto n = Number(actual);
                if (!n) return expected + ", got " + Got(actual) + ", which is no number";
                number = *n;
            }
            break;
        }
    }
    if (Compare(e.op, actual, number, e)) return std::nullopt;
    return expected + ", got " + Got(actual);
}

// Every line gets the prefix, empty ones too, and the last one a line break even if it had none:
// "a\nb" with two blanks becomes "  a\n  b\n". Empty text stays empty.
std::string Indented(const std::string& text, const char* by) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += by;
        out.append(text, start, end - start);
        out += '\n';
        start = end + 1;
    }
    return out;
}

// What one case gave, for both the printed lines and the report. `line` keeps its 0 when the case
// passed.
struct CaseResult {
    std::string name;
    double seconds = 0;
    std::optional<std::string> failure;
    std::string details;
    std::string output;
    int line = 0;  // the failing line
};

std::string Where(const std::string& plan, int line) { return plan + ":" + std::to_string(line); }

}  // namespace

// Declared outside the unnamed namespace because the CheckedPlans handed from CheckPlans() to
// RunPlans() point to it.
struct CheckedPlan {
    std::string name;
    std::vector<PlanCase> cases;
};

namespace {

// The values a step's --set will replace, read before the step; a property
// that cannot be read is left as the step leaves it.
std::vector<std::pair<const Member*, std::string>> SavedProperties(
    TPcPosActivexControl& pcPos, const std::vector<std::pair<std::string, std::string>>& sets) {
    std::vector<std::pair<const Member*, std::string>> saved;
    for (const auto& [name, value] : sets) {
        const Member* member = FindMember(name);
        // Names that are unknown or read-only are passed over without a word; there is nothing to
        // write back for them.
        if (!member || !member->write) continue;
        try {
            // A property's `call` is its read and takes no arguments. The value is kept as text,
            // integers in decimal, because that is the form `write` takes.
            const CallResult now = member->call(pcPos, {});
            saved.emplace_back(member,
                               now.kind == Returns::Integer ? std::to_string(now.integer) : rtl::ToUtf8(now.text));
        } catch (...) {}
    }
    return saved;
}

// Writes the saved values back, last first; what failed, if any.
std::optional<std::string> Restore(TPcPosActivexControl& pcPos,
                                   const std::vector<std::pair<const Member*, std::string>>& saved) {
    // Undone in reverse, so that a property set later is put back before those set ahead of it.
    // The first failure ends the loop and leaves the remaining ones as the step left them.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        try {
            it->first->write(pcPos, it->second);
        } catch (...) {
            return std::string(it->first->name) + " could not be set back after the step: " +
                   rtl::ToUtf8(rtl::ExceptionMessage(std::current_exception()));
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

// Runs one case on a fresh adapter. `interrupted` is set by a second Ctrl+C.
CaseResult RunCase(const CheckedPlan& plan, const PlanCase& c, const PlanOptions& options, const AdapterSource& source,
                   Interrupts& interrupts, bool& interrupted) {
    // Runs the steps in order and stops at the first failure, whose line and output go into the
    // result. `interrupted` is only ever set here, not cleared, so the caller's loops can end on
    // it.
    CaseResult r;
    r.name = c.name;
    const auto start = Clock::now();
    // Only records the failure; it does not leave the loop, so each use inside the steps is
    // followed by a break.
    const auto fail = [&](int line, std::string message, std::string details) {
        r.failure = std::move(message);
        r.line = line;
        r.details = Where(plan.name, line) + "\n" + details;
    };
    std::unique_ptr<TPcPosActivexControl> pcPos;
    {
        // An adapter that cannot be made or set up fails this case at its `case` line and runs
        // none of its steps. The exception stays here, so the cases after it still get their turn.
        std::ostringstream why;
        try {
            pcPos = source();
            ApplySettings(*pcPos, options.connection, options.amount);
        } catch (...) {
            ShowError(why, rtl::ExceptionMessage(std::current_exception()));
            r.output = why.str();
            fail(c.line, "the settings could not be pushed", r.output);
        }
    }
    if (!r.failure) {
        for (const PlanStep& s : c.steps) {
            StepOutcome outcome;
            // A copy, because the callback set next refers to this round's `outcome`, while the
            // plan itself is const.
            Step step = s.step;
            // Each call replaces what the one before it left, and a null value clears it, so the
            // expectations see the last event and its result together.
            step.call.seen = [&outcome](ole::DISPID event, const Value* value) {
                outcome.event = event;
                if (value) {
                    outcome.value = *value;
                } else {
                    outcome.value.reset();
                }
            };
            std::ostringstream out;
            // A step's --set is that step's: what it replaced is written back
            // after it, so the case's next steps see the case's settings.
            const auto saved = SavedProperties(*pcPos, step.call.sets);
            // Output and errors go into the same stream, which keeps their lines in the order they
            // were written.
            outcome.status = RunStep(*pcPos, step, {out, out}, interrupts);
            // Runs before the status is judged, so the properties are put back after a failed or
            // interrupted step too.
            const std::optional<std::string> unrestored = Restore(*pcPos, saved);
            const std::string heading = Where(plan.name, s.step.line) + ": " + Shown(s.text) + "\n";
            const std::string shown = heading + Indented(out.str(), "  ");
            // Added before any check, so the case's output includes the step that fails.
            r.output += shown;
            // Comes before the step's own status: with a property left changed, the next steps
            // would run under settings the plan does not show.
            if (unrestored) {
                fail(s.step.line, *unrestored, shown);
                break;
            }
            // Tested before the expectations, so no `expect status` can turn an interruption into
            // a pass.
            if (outcome.status == kInterrupted) {
                interrupted = true;
                fail(s.step.line, "interrupted", shown);
                break;
            }
            // A status other than approved fails the step unless its first expectation is about
            // the status. Only the first counts: a declined step with `expect Count 0` above its
            // `expect status` line fails here, before either is checked.
            if (outcome.status != kApproved &&
                (s.expects.empty() || s.expects.front().what != Expectation::What::Status)) {
                fail(s.step.line,
                     Shown(s.step.isWait ? std::string("wait") : s.step.call.member) + " ended with status " +
                         std::to_string(outcome.status),
                     shown);
                break;
            }
            // The first expectation not met is the one reported. The break leaves only this inner
            // loop, so the failure is tested again below to leave the steps.
            for (const Expectation& e : s.expects) {
                if (auto failure = Check(e, outcome)) {
                    fail(e.line, std::move(*failure), shown);
                    break;
                }
            }
            if (r.failure) break;
        }
    }
    // The component goes with its adapter, and with it whatever it still runs.
    pcPos.reset();
    // Taken after the adapter is gone, so the time covers making it, the steps and tearing it
    // down.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

// An error number of 0 means the C library gave no reason, and the system's text for 0 would read
// like a success.
std::string Reason(int error) {
    return error != 0 ? std::generic_category().message(error) : std::string("the write failed");
}

}  // namespace

std::optional<PlanText> ReadPlan(const std::string& file, std::ostream& err) {
    // Prints the reason and gives the empty result, so that a caller can refuse and return in one
    // statement.
    const auto refuse = [&](int error) {
        err << "pcpos-cli test: the plan '" << Shown(file) << "' cannot be read: "
            << (error != 0 ? std::generic_category().message(error) : std::string("the read failed")) << ".\n";
        return std::nullopt;
    };
    // A directory opens on Linux and fails only when read.
    std::FILE* in = unicode::OpenFile(file, "rb");
    if (!in) return refuse(errno);
    // The bytes are taken as they are; CheckPlans() splits the lines and checks their encoding.
    PlanText plan{file, {}};
    char buffer[16384];
    // Cleared so that a number found after the loop comes from the reads and not from something
    // earlier.
    errno = 0;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) plan.text.append(buffer, n);
    // Kept before fclose, which may change errno. fread returns 0 both at the end and on an error,
    // so ferror has to tell them apart.
    const int error = errno;
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return refuse(error);
    return plan;
}

// Reads all plans to the end and reports each wrong line on the way, so one run shows the mistakes
// together. A single one in any plan keeps every plan from running.
std::optional<CheckedPlans> CheckPlans(const std::vector<PlanText>& plans, const PlanOptions& options,
                                       std::ostream& err) {
    ScriptOptions lines;
    lines.wait = options.wait;
    CheckedPlans checked;
    bool wrong = false;
    for (const PlanText& text : plans) {
        auto plan = std::make_shared<CheckedPlan>();
        plan->name = text.name;
        const auto say = [&](int line, const std::string& error) {
            err << Shown(text.name) << ':' << line << ": " << error << ".\n";
            wrong = true;
        };
        std::istringstream in(text.text);
        std::string line;
        int number = 0;
        for (; std::getline(in, line);) {
            ++number;
            // getline leaves the carriage return of a file with Windows line ends, which would
            // otherwise become part of the last word or the case's name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Done before the line is split or quoted in a message, so the code below works on
            // valid UTF-8 only.
            if (const auto bad = unicode::FirstInvalidUtf8(line)) {
                say(number, "not valid UTF-8 (byte " + std::to_string(*bad) + ")");
                continue;
            }
            const auto first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            std::vector<std::string> words;
            std::string error;
            if (!SplitWords(line, words, error)) {
                say(number, error);
                continue;
            }
            if (words.empty()) continue;
            if (SameWord(words[0], "case")) {
                // The name is cut from the line and not joined from the words, so quotes and inner
                // blanks stay as typed; only the blanks around it go. `case  Sale  of 10` gives
                // "Sale  of 10" with both inner blanks.
                std::string name = line.substr(first + 4);
                const auto from = name.find_first_not_of(" \t");
                name = from == std::string::npos ? std::string()
                                                 : name.substr(from, name.find_last_not_of(" \t") - from + 1);
                // Since the name was cut by position, the character after the first four must be a
                // blank; otherwise the cut would fall inside a word.
                if (name.empty() || (line.size() > first + 4 && line[first + 4] != ' ' && line[first + 4] != '\t')) {
                    say(number, "case needs a name: case NAME");
                    continue;
                }
                plan->cases.push_back(PlanCase{number, std::move(name), {}});
                continue;
            }
            if (plan->cases.empty()) {
                say(number, "a step before the first case; every step belongs to a case (case NAME)");
                continue;
            }
            PlanCase& current = plan->cases.back();
            // An expectation joins the latest step of the current case; comments and empty lines
            // between them make no difference.
            if (SameWord(words[0], "expect")) {
                Expectation e;
                e.line = number;
                if (!ParseExpect(words, e, error)) {
                    say(number, error);
                } else if (current.steps.empty()) {
                    say(number, "expect checks the step before it, and this case has none yet");
                } else {
                    current.steps.back().expects.push_back(std::move(e));
                }
                continue;
            }
            PlanStep s;
            s.step.line = number;
            // Keeps the whole line for the output, --abort-after included, although that option is
            // about to be removed from `words`.
            s.text = line.substr(first);
            std::optional<std::chrono::milliseconds> abortAfter;
            if (!TakeAbortAfter(words, abortAfter, error)) {
                say(number, error);
                continue;
            }
            // Here any answer but a step is an error, since empty lines and comments were passed
            // over above.
            if (ParseWords(words, lines, s.step, error) != Parsed::Step) {
                say(number, error);
                continue;
            }
            if (abortAfter) {
                // The wait test comes first so that a wait's `member` is not looked at. A
                // collecting member is refused because it gathers answers for a while and does not
                // wait for one.
                if (s.step.isWait || !s.step.member->async || s.step.member->collects) {
                    say(number, "--abort-after is for an Async... operation, which can be aborted");
                    continue;
                }
                s.step.call.wait.abortAfter = abortAfter;
            }
            current.steps.push_back(std::move(s));
        }
        // Asked after the last line, because a case's steps are known only then; the message
        // points at its `case` line.
        for (const PlanCase& c : plan->cases)
            if (c.steps.empty()) say(c.line, "case '" + Shown(c.name) + "' has no step");
        if (plan->cases.empty() && !wrong) say(number == 0 ? 1 : number, "the plan has no case (case NAME)");
        checked.plans.push_back(std::move(plan));
    }
    if (wrong) {
        err << "Nothing was run.\n";
        return std::nullopt;
    }
    return checked;
}

// Runs the cases one by one, prints each as it ends and gathers the suites for the report. The
// return value is the program's status: interrupted, declined when a case failed, approved when
// all passed, or an error of the report itself.
int RunPlans(const CheckedPlans& plans, const PlanOptions& options, const AdapterSource& source, Output io,
             Interrupts& interrupts) {
    // Opened first: a report that cannot be written is found out before
    // anything is run, not after the last case.
    std::FILE* report = nullptr;
    if (options.junit) {
        // Opening for writing empties an existing report, so an old one cannot be taken for this
        // run's if the run breaks off.
        report = unicode::OpenFile(*options.junit, "wb");
        if (!report) {
            io.err << "pcpos-cli test: the report '" << Shown(*options.junit)
                   << "' cannot be written: " << Reason(errno) << ".\nNothing was run.\n";
            return kUsage;
        }
    }
    std::vector<JunitSuite> suites;
    int passed = 0, failed = 0, number = 0;
    bool interrupted = false;
    for (const auto& plan : plans.plans) {
        JunitSuite suite;
        suite.name = plan->name;
        if (!options.json) io.out << "# " << Shown(plan->name) << '\n';
        int planPassed = 0, planFailed = 0;
        const auto start = Clock::now();
        for (const PlanCase& c : plan->cases) {
            CaseResult r = RunCase(*plan, c, options, source, interrupts, interrupted);
            // Counts on across plans: if the first plan has 3 cases, the second plan's first case
            // is number 4.
            ++number;
            (r.failure ? planFailed : planPassed)++;
            // One object per case. In this mode the plan headings are left out and the final
            // totals go to the error stream, so standard output carries nothing but these objects.
            if (options.json) {
                Json j;
                j["plan"] = plan->name;
                j["case"] = number;
                j["name"] = r.name;
                j["ok"] = !r.failure;
                j["seconds"] = r.seconds;
                if (r.failure) {
                    j["failure"] = *r.failure;
                    j["line"] = r.line;
                }
                j["output"] = r.output;
                io.out << Dump(j);
            } else if (r.failure) {
                io.out << "not ok " << number << " - " << Shown(r.name) << ": " << *r.failure << '\n'
                       << Indented(r.details, "    ");
            } else {
                io.out << "ok " << number << " - " << Shown(r.name) << '\n';
            }
            // Flushed after each case, so someone watching through a pipe sees it at once and not
            // when the buffer fills.
            io.out.flush();
            // Added before the interruption is looked at, so the interrupted case appears in the
            // report as a failure, and the cases after it do not appear.
            suite.cases.push_back(JunitCase{r.name, r.seconds, r.failure, r.details, r.output});
            if (interrupted) break;
        }
        suite.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        passed += planPassed;
        failed += planFailed;
        if (!options.json) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", suite.seconds);
            io.out << "# " << Shown(plan->name) << ": " << suite.cases.size()
                   << (suite.cases.size() == 1 ? " case, " : " cases, ") << planPassed << " passed, " << planFailed
                   << " failed, " << seconds << " s\n";
        }
        suites.push_back(std::move(suite));
        if (interrupted) break;
    }
    (options.json ? io.err : io.out) << passed << " passed, " << failed << " failed\n";
    io.out.flush();
    // An interruption outranks failed cases, and those outrank success.
    int status = interrupted ? kInterrupted : failed > 0 ? kDeclined : kApproved;
    // Written after an interruption as well, with the suites gathered so far.
    if (report) {
        const std::string xml = JunitXml(suites);
        errno = 0;
        const bool written = std::fwrite(xml.data(), 1, xml.size(), report) == xml.size();
        // Read before fclose can overwrite it.
        const int error = errno;
        // fclose stands first so that it runs even when the write failed. Its own result counts
        // too: buffered data may reach the disk only here, and a full disk shows up only then.
        if (std::fclose(report) != 0 || !written) {
            io.err << "pcpos-cli test: the report '" << Shown(*options.junit)
                   << "' could not be written: " << Reason(error) << ".\n";
            // Only a success is changed; an interruption or a failed case says more about the run
            // than the lost report.
            if (status == kApproved) status = kNoAnswer;
        }
    }
    return status;
}

}  // namespace pcpos::cli
