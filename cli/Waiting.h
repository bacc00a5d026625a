#pragma once
// What pcpos-cli's commands share: reading fields through the adapter's
// helpers, the texts of errors as the window's box shows them, JSON that
// survives broken texts, and the wait for a result event with its rules for
// Ctrl+C, the time limit and a component without events. Only for the
// command files (Commands.cpp, Call.cpp, Plan.cpp).
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "Commands.h"
#include "ResultFields.h"
#include "Shown.h"
#include "automation/Apartment.h"
#include "rtl/Errors.h"

namespace pcpos::cli::detail {

using Json = nlohmann::ordered_json;

// Every field read goes through the adapter's helpers, whatever the
// component's string type is underneath.
template <class Record>
rtl::String Field(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::BSTR*)) {
    return rtl::String(pcpos::ReadText(record, getter));
}
template <class Record>
std::int32_t Number(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::LONG*)) {
    return pcpos::ReadInt(record, getter);
}

inline std::string U8(const rtl::String& text) { return rtl::ToUtf8(text); }
using pcpos::Decimal;

// What the window's error box would say.
inline void ShowError(std::ostream& err, const rtl::String& message) {
    err << Shown(U8(rtl::ErrorBoxText(message))) << '\n';
}

inline std::string Dump(const Json& json) {
    // Texts the component hands over are not checked for valid UTF-16; a
    // broken one must not cost the whole answer.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

enum class WaitEnd { Answered, Interrupted, ApartmentClosed, Failed, TimedOut, NothingAwaited };

// How a wait shows itself. `awaited` says what it waits for, in the line a
// terminal shows while it lasts (`show`: io.terminal and not --json, since
// a pipe or a JSON reader wants no half lines). A wait that started nothing
// of its own (`wait`) has nothing to abort: at its limit it just ends.
struct WaitStyle {
    std::string awaited;
    bool show = false;
    bool startedNothing = false;
};

// The one line a long wait keeps on a terminal, drawn over the one before;
// every other text on the terminal erases it first, and the next tick
// draws it again. Blanks erase it, which every console understands.
class WaitingLine {
public:
    void Show(std::ostream& err, const std::string& line) {
        const std::size_t width = line.size();
        err << '\r' << line;
        if (shown_ > width) err << std::string(shown_ - width, ' ') << std::string(shown_ - width, '\b');
        err.flush();
        shown_ = width;
    }
    void Erase(std::ostream& err) {
        if (shown_ == 0) return;
        err << '\r' << std::string(shown_, ' ') << '\r';
        err.flush();
        shown_ = 0;
    }

private:
    std::size_t shown_ = 0;  // the line's length on the terminal, 0 for none
};

// Runs the apartment until `answered` (set by an event handler) or a second
// Ctrl+C. The presses arrive on another thread; the abort they ask for is
// posted here, so the adapter is only ever called on its own thread. State
// that posted work touches outlives the wait, which it checks before acting.
class Waiter {
public:
    Waiter(TPcPosActivexControl& pcPos, Output io, Interrupts& interrupts, const char* what, WaitLimit limit,
           WaitStyle style = {})
        : apartment_(ole::Apartment::Current()),
          interrupts_(interrupts),
          state_(std::make_shared<State>()),
          limit_(limit),
          style_(std::move(style)) {
        state_->pcPos = &pcPos;
        state_->err = &io.err;
        state_->what = what;
        std::weak_ptr<ole::Apartment> apartment = apartment_;
        previous_ = interrupts_.Listen([apartment, state = state_](int presses) {
            if (auto a = apartment.lock()) a->Post([state, presses] { state->Press(presses); });
        });
        // An error on the way to a handler (a result of the wrong kind) ends
        // the wait as well: nothing else would.
        ole::SetEventErrorHandler([state = state_](std::exception_ptr e) {
            if (!state->active) return;
            state->eventError = rtl::ExceptionMessage(e);
        });
    }
    ~Waiter() {
        state_->Erase();
        ole::SetEventErrorHandler(nullptr);
        interrupts_.Listen(std::move(previous_));
        state_->active = false;
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // The waiting line is gone once the wait ends, before anything says how.
    WaitEnd Wait(const bool& answered) {
        struct Erased {
            State& state;
            ~Erased() { state.Erase(); }
        } erased{*state_};
        return WaitUntil(answered);
    }
    const std::optional<rtl::String>& EventError() const { return state_->eventError; }

private:
    WaitEnd WaitUntil(const bool& answered) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto deadline = start + limit_.limit;
        // The line appears only once the wait has lasted a second: a quick
        // answer never makes it flicker.
        auto tick = start + std::chrono::seconds(1);
        // A plain flag and time rather than an optional: GCC 12 at -O3 takes
        // an optional time point for uninitialised.
        bool abortPending = limit_.abortAfter.has_value();
        const Clock::time_point abortAt = start + limit_.abortAfter.value_or(std::chrono::milliseconds(0));
        bool expired = false;
        while (!answered && !state_->eventError && !state_->leave) {
            if (apartment_->IsClosed()) return WaitEnd::ApartmentClosed;
            const auto now = Clock::now();
            if (abortPending && now >= abortAt) {
                abortPending = false;
                if (!state_->abortAsked) {
                    state_->Erase();
                    *state_->err << "Aborting the " << state_->what << " as planned; waiting for its result.\n";
                    state_->Abort();
                }
                continue;
            }
            if (style_.show && now >= tick) {
                const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - start);
                state_->Show(style_.awaited + ": " + std::to_string(waited.count()) + " s of " +
                             std::to_string(limit_.limit.count()) + " s" +
                             (state_->abortAsked ? ", abort asked; Ctrl+C again leaves" : "; Ctrl+C aborts"));
                tick = start + waited + std::chrono::seconds(1);
                continue;
            }
            if (now >= deadline) {
                if (style_.startedNothing) return WaitEnd::NothingAwaited;
                if (expired) return WaitEnd::TimedOut;
                // A component that never answers: ask it to abort, as the
                // operator would, and take its result if it still comes.
                expired = true;
                deadline = now + limit_.grace;
                state_->Expire(limit_);
                continue;
            }
            auto until = style_.show ? std::min(deadline, tick) : deadline;
            if (abortPending) until = std::min(until, abortAt);
            apartment_->WaitAndRun(std::chrono::ceil<std::chrono::milliseconds>(until - now));
        }
        if (answered || state_->eventError) return WaitEnd::Answered;
        return WaitEnd::Interrupted;
    }

    struct State {
        TPcPosActivexControl* pcPos = nullptr;
        std::ostream* err = nullptr;
        const char* what = "";
        bool active = true;
        bool leave = false;
        bool abortAsked = false;
        std::optional<rtl::String> eventError;
        WaitingLine line;

        void Show(const std::string& text) { line.Show(*err, text); }
        void Erase() { line.Erase(*err); }
        void Press(int presses) {
            if (!active) return;
            if (presses >= 2) {
                leave = true;
                return;
            }
            Erase();
            *err << "Aborting the " << what << "; waiting for its result (Ctrl+C again leaves at once).\n";
            Abort();
        }
        void Expire(const WaitLimit& limit) {
            Erase();
            *err << "No result within " << limit.limit.count() << " s; ";
            if (abortAsked) {
                *err << "the abort asked for is still unanswered; ";
            } else {
                *err << "aborting the " << what << "; ";
            }
            *err << "waiting " << std::chrono::duration<double>(limit.grace).count() << " s more for its result.\n";
            if (!abortAsked) Abort();
        }
        void Abort() {
            abortAsked = true;
            // As a click on the busy sale button: a failing abort is shown and
            // the wait goes on.
            try {
                pcPos->AbortOperation();
            } catch (...) {
                ShowError(*err, rtl::ExceptionMessage(std::current_exception()));
            }
        }
    };

    std::shared_ptr<ole::Apartment> apartment_;
    Interrupts& interrupts_;
    std::shared_ptr<State> state_;
    WaitLimit limit_;
    WaitStyle style_;
    Interrupts::Listener previous_;
};

// Other work on the apartment may fail too; the handler that points into the
// command's frame must still be cleared, so the failure ends the wait here.
inline WaitEnd WaitGuarded(Waiter& waiter, const bool& answered, Output io) {
    try {
        return waiter.Wait(answered);
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return WaitEnd::Failed;
    }
}

// The part every waiting command shares once its request has started: the
// exit status of a wait that ended without an answer, said on stderr, or
// nothing when an answer (or the error reading it) came.
inline std::optional<int> Unanswered(WaitEnd end, Output io, const WaitLimit& limit) {
    switch (end) {
        case WaitEnd::Interrupted:
            io.err << "Interrupted; the result was not awaited.\n";
            return kInterrupted;
        case WaitEnd::TimedOut:
            ShowError(io.err, u"No result within " + Decimal(static_cast<std::int32_t>(limit.limit.count())) + u" s");
            return kTimedOut;
        case WaitEnd::NothingAwaited:
            io.err << "No event within " << limit.limit.count()
                   << " s; nothing was awaited (wait starts nothing), so nothing was aborted.\n";
            return kTimedOut;
        case WaitEnd::ApartmentClosed:
            ShowError(io.err, u"The apartment was closed before the result arrived");
            return kNoAnswer;
        case WaitEnd::Failed:
            return kNoAnswer;  // WaitGuarded has said why
        case WaitEnd::Answered:
            break;
    }
    return std::nullopt;
}

// A component without a connection for events can never deliver the result:
// a request started anyway would leave its outcome at the terminal (a card
// charged or not) unknown to the caller, so it is not started.
inline bool HearsResults(TPcPosActivexControl& pcPos, Output io, const char16_t* what) {
    if (pcPos.EventsConnected()) return true;
    ShowError(io.err, u"The payment component offers no events, so the result of the " + rtl::String(what) +
                          u" could never arrive; nothing was started");
    return false;
}

inline bool HasApartment(Output io) {
    if (ole::Apartment::Current()) return true;
    ShowError(io.err, u"This thread has no apartment for the component's events");
    return false;
}

}  // namespace pcpos::cli::detail
