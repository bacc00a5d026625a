// pcpos-cli's `run` and `shell`: many calls on one component instance, one a
// line. A line is split as a shell would split it (the small rule below), then
// read as `call`'s command line; each step runs through the same code as
// `call` (Steps.h).
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "Commands.h"
#include "LineReader.h"
#include "Members.h"
#include "Steps.h"
#include "Shown.h"
#include "Waiting.h"
#include "unicode/Path.h"
#include "unicode/Utf8.h"

namespace pcpos::cli {

namespace {

using namespace detail;

}  // namespace

namespace detail {

// A line's words. Spaces and tabs separate them; double quotes keep spaces
// (and an empty word: ""); a backslash takes the next character as it is,
// inside quotes or not (\" \\ \ ). Nothing else is special.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) {
                error = "a backslash ends the line; write \\\\ for one";
                return false;
            }
            word += line[++i];
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "a double quote is not closed";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

}  // namespace detail

namespace {

bool SameName(const std::string& a, const char* b) {
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// `wait` names its event by number or by name.
ole::DISPID detail::EventByName(const std::string& word) {
    for (ole::DISPID id = DISPID_SaleResultEvent; id <= DISPID_CardInfoResultEvent; ++id)
        if (word == std::to_string(id) || SameName(word, EventName(id))) return id;
    return 0;
}

namespace {

// --timeout's value, within the same range the command line allows.
bool Seconds(const std::string& text, WaitLimit& wait, std::string& error) {
    int seconds = 0;
    std::size_t used = 0;
    try {
        seconds = std::stoi(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used != text.size() || text.empty() || seconds < 1 || seconds > 24 * 60 * 60) {
        error = "--timeout: '" + Shown(text) + "' is not a number of seconds from 1 to 86400";
        return false;
    }
    wait.limit = std::chrono::seconds(seconds);
    wait.given = true;
    return true;
}

}  // namespace

namespace detail {

Parsed ParseLine(const std::string& line, const ScriptOptions& options, Step& step, std::string& error,
                 const std::vector<std::string>& known) {
    // Every line, a comment too: nothing that is not UTF-8 is read as text.
    if (const auto bad = unicode::FirstInvalidUtf8(line)) {
        error = "not valid UTF-8 (byte " + std::to_string(*bad) + ")";
        return Parsed::Error;
    }
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') return Parsed::Nothing;
    std::vector<std::string> words;
    if (!SplitWords(line, words, error)) return Parsed::Error;
    if (words.empty()) return Parsed::Nothing;  // only an empty word's quotes would get here: ""
    return ParseWords(words, options, step, error, known);
}

Parsed ParseWords(const std::vector<std::string>& words, const ScriptOptions& options, Step& step, std::string& error,
                  const std::vector<std::string>& known) {
    step.call.member = words[0];
    step.call.json = options.json;
    step.call.wait = options.wait;
    step.isWait = SameName(words[0], "wait");
    bool options_end = false;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (options_end || w.size() < 2 || w[0] != '-') {
            rest.push_back(w);
            continue;
        }
        if (w == "--") {
            options_end = true;
            continue;
        }
        const auto equals = w.find('=');
        const std::string name = w.substr(0, equals);
        if (name != "--set" && name != "--timeout") {
            error = "unknown option '" + Shown(w) + "' (put -- before an argument that starts with -)";
            return Parsed::Error;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = w.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            error = name + " needs a value";
            return Parsed::Error;
        }
        if (name == "--timeout") {
            if (!Seconds(value, step.call.wait, error)) return Parsed::Error;
        } else {
            if (step.isWait) {
                error = "wait takes no --set";
                return Parsed::Error;
            }
            const auto eq = value.find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--set: '" + Shown(value) + "' is not NAME=VALUE";
                return Parsed::Error;
            }
            step.call.sets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
    }
    if (step.isWait) {
        if (rest.size() > 1) {
            error = "wait takes at most one event (16-22 or its name), " + std::to_string(rest.size()) + " given";
            return Parsed::Error;
        }
        if (!rest.empty() && (step.event = EventByName(rest[0])) == 0) {
            error = "wait: '" + Shown(rest[0]) + "' is none of the events 16-22";
            return Parsed::Error;
        }
        return Parsed::Step;
    }
    step.call.args = std::move(rest);
    std::ostringstream why;
    if (!CheckCall(step.call, why, step.member, known)) {
        error = why.str();
        while (!error.empty() && (error.back() == '\n' || error.back() == '.')) error.pop_back();
        return Parsed::Error;
    }
    return Parsed::Step;
}

int RunStep(TPcPosActivexControl& pcPos, const Step& step, Output io, Interrupts& interrupts) {
    if (step.isWait)
        return WaitForEvent(pcPos, step.event, step.call.json, step.call.wait, io, interrupts, step.call.seen);
    return CallMember(pcPos, *step.member, step.call, io, interrupts);
}

}  // namespace detail

namespace {

// The settings go once, before the first step.
bool PushSettings(TPcPosActivexControl& pcPos, const ScriptOptions& options, Output io) {
    try {
        ApplySettings(pcPos, options.connection, options.amount);
        return true;
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return false;
    }
}

}  // namespace

int RunScript(TPcPosActivexControl& pcPos, std::istream& script, const ScriptOptions& options, Output io,
              Interrupts& interrupts) {
    std::vector<Step> steps;
    bool wrong = false;
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Step step;
        step.line = number;
        std::string error;
        switch (ParseLine(line, options, step, error, {"wait"})) {
            case Parsed::Step:
                steps.push_back(std::move(step));
                break;
            case Parsed::Error:
                io.err << options.name << ':' << number << ": " << error << ".\n";
                wrong = true;
                break;
            case Parsed::Nothing:
                break;
        }
    }
    if (wrong) {
        io.err << "Nothing was run.\n";
        return kUsage;
    }
    if (!PushSettings(pcPos, options, io)) return kNotStarted;
    int worst = kApproved;
    for (const Step& step : steps) {
        const int status = RunStep(pcPos, step, io, interrupts);
        if (status == kApproved) continue;
        // Ctrl+C twice means leave, whatever else was asked.
        if (!options.keepGoing || status == kInterrupted) return status;
        worst = std::max(worst, status);
    }
    return worst;
}

namespace {

// Lines read on a thread of their own, one at a time: the next is read only
// when asked for, so that a prompt never comes before a step's output.
class LineFeed {
public:
    explicit LineFeed(LineReader& reader) : apartment_(ole::Apartment::Current()), state_(std::make_shared<State>()) {
        thread_ = std::thread([&reader, state = state_, apartment = std::weak_ptr<ole::Apartment>(apartment_)] {
            for (;;) {
                {
                    std::unique_lock lock(state->mutex);
                    state->wake.wait(lock, [&] { return state->wanted || state->quit; });
                    if (state->quit) return;
                    state->wanted = false;
                }
                std::optional<std::string> line = reader.Read();
                const bool end = !line;
                // Handed over through the apartment, so that the main thread
                // wakes for it as it wakes for the component's events.
                if (auto a = apartment.lock())
                    a->Post([state, line = std::move(line)] { state->lines.push_back(line); });
                if (end) return;
            }
        });
    }
    ~LineFeed() {
        {
            std::lock_guard lock(state_->mutex);
            state_->quit = true;
        }
        state_->wake.notify_one();
        thread_.join();
    }
    LineFeed(const LineFeed&) = delete;
    LineFeed& operator=(const LineFeed&) = delete;

    // Pumps the apartment until the next line comes; nothing at the end of
    // input (or when the apartment closes).
    std::optional<std::string> Next() {
        {
            std::lock_guard lock(state_->mutex);
            state_->wanted = true;
        }
        state_->wake.notify_one();
        while (state_->lines.empty()) {
            if (apartment_->IsClosed()) return std::nullopt;
            apartment_->WaitAndRun(std::chrono::milliseconds(500));
        }
        std::optional<std::string> line = std::move(state_->lines.front());
        state_->lines.pop_front();
        return line;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool wanted = false;
        bool quit = false;
        std::deque<std::optional<std::string>> lines;  // the apartment's thread only
    };
    std::shared_ptr<ole::Apartment> apartment_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace

int RunShell(TPcPosActivexControl& pcPos, LineReader& reader, const ScriptOptions& options, Output io,
             Interrupts& interrupts) {
    if (!HasApartment(io)) return kNotStarted;
    if (!PushSettings(pcPos, options, io)) return kNotStarted;
    // Between steps there is nothing to abort: at a prompt a press drops
    // what was typed, as in other shells; where nobody types (a pipe) it
    // only says how to leave.
    const auto apartment = ole::Apartment::Current();
    std::weak_ptr<ole::Apartment> weak = apartment;
    auto previous = interrupts.Listen([weak, err = &io.err, &reader](int) {
        if (reader.Interrupt()) return;
        if (auto a = weak.lock()) a->Post([err] { *err << "\n(Ctrl+D or exit leaves the shell.)\n"; });
    });
    const Printer above = [&reader](const std::function<void()>& print) { reader.Above(print); };
    // Events raised with no step waiting (a discovery's late answer, a card
    // read started by StartGettingCardInfo) are shown when they come. The
    // component is connected first, so that it can raise them.
    try {
        pcPos.Connect();
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
    }
    ShowEvents(pcPos, options.json, io, above);
    int last = kApproved;
    {
        LineFeed feed(reader);
        int number = 0;
        while (auto line = feed.Next()) {
            ++number;
            Step step;
            step.line = number;
            std::string error;
            const auto first = line->find_first_not_of(" \t\r");
            if (first != std::string::npos && line->find_last_not_of(" \t\r") - first + 1 == 4 &&
                line->compare(first, 4, "exit") == 0)
                break;
            switch (ParseLine(*line, options, step, error, {"wait", "exit"})) {
                case Parsed::Nothing:
                    continue;
                case Parsed::Error:
                    io.err << error << ".\n";
                    last = kUsage;
                    continue;
                case Parsed::Step:
                    break;
            }
            // The step's own handlers while it runs.
            ClearHandlers(pcPos);
            // Outside a wait Ctrl+C does what it does for `call`.
            auto idle = interrupts.Listen(previous);
            last = RunStep(pcPos, step, io, interrupts);
            interrupts.Listen(std::move(idle));
            ShowEvents(pcPos, options.json, io, above);
        }
    }
    ClearHandlers(pcPos);
    interrupts.Listen(std::move(previous));
    return last;
}

namespace {

class StreamReader : public LineReader {
public:
    explicit StreamReader(std::istream& in) : in_(in) {}
    std::optional<std::string> Read() override {
        std::string line;
        if (!std::getline(in_, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    std::istream& in_;
};

}  // namespace

std::unique_ptr<LineReader> StreamLineReader(std::istream& in) { return std::make_unique<StreamReader>(in); }

namespace {

std::string Reason(int error) {
    return error != 0 ? std::generic_category().message(error) : std::string("the read failed");
}

}  // namespace

std::optional<std::string> ReadScript(const std::string& file, std::ostream& err) {
    const auto refuse = [&](int error) {
        err << "pcpos-cli run: the script " << (file == "-" ? std::string("on standard input") : "'" + file + "'")
            << " cannot be read: " << Reason(error) << ".\n";
        return std::nullopt;
    };
    std::string text;
    char buffer[16384];
    if (file == "-") {
        // std::cin reads through C's stdin (the program never turns the two
        // apart), so a failed read is stdin's error, with its errno.
        errno = 0;
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0)
            text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
        const int error = errno;
        if (std::cin.bad() || std::ferror(stdin)) return refuse(error);
        return text;
    }
    // Opening is not enough: a directory opens on Linux and fails only when
    // read, and so do some devices.
    std::FILE* in = unicode::OpenFile(file, "r");
    if (!in) return refuse(errno);
    errno = 0;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const int error = errno;
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return refuse(error);
    return text;
}

}  // namespace pcpos::cli
