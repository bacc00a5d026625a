/*
 * Carries one request to the terminal through connect attempts with pauses, then a write queue and
 * a read loop side by side, to a single call of the completion. phase_ tells a handler whether it
 * may still act, and two counters, one for the timer and one for the link, expose handlers queued
 * before the state moved on. Pending handlers hold a shared_ptr to the exchange, so it outlives
 * the caller's reference. No lock guards this state: Start and Abort post their work, so one
 * thread at a time must run the io_context.
 */
#include "Exchange.h"

#include <asio/post.hpp>

namespace pcpos::component {

namespace proto = pcpos::protocol;

std::string MillisText(Millis ms) { return std::to_string(ms.count()) + " ms"; }

// The later initialisers read req_, not the moved-from parameter, which relies on req_ being
// declared before them in the class. The budget counts from here, so time spent queued before the
// first attempt comes out of it.
Exchange::Exchange(asio::io_context& io, ExchangeRequest request, Completion done)
    : io_(io),
      req_(std::move(request)),
      done_(std::move(done)),
      requestId_(proto::IdOf(req_.request)),
      requestFrame_(proto::Encode(req_.request)),
      link_(MakeLink(io, req_.destination)),
      timer_(io),
      budgetEnd_(Clock::now() + req_.connect.budget) {}

Exchange::~Exchange() = default;

std::shared_ptr<Exchange> Exchange::Start(asio::io_context& io, ExchangeRequest request, Completion done) {
    auto exchange = std::make_shared<Exchange>(io, std::move(request), std::move(done));
    asio::post(io, [exchange] { exchange->Attempt(); });
    return exchange;
}

void Exchange::Abort() {
    asio::post(io_, [self = shared_from_this()] { self->OnAbort(); });
}

std::string Exchange::Where() const { return link_->Where(); }

// Every phase has at most one deadline. Re-arming makes the earlier expiry
// stale, and the generation check keeps a stale one that was already queued
// from acting.
void Exchange::Arm(Millis after, void (Exchange::*onExpiry)()) {
    const std::uint64_t generation = ++timerGeneration_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation, onExpiry](const asio::error_code& ec) {
        // After a first attempt connects, Talk arms number 2; a connect timeout already queued
        // with number 1 arrives without an error and is stopped here.
        if (ec || generation != self->timerGeneration_ || self->phase_ == Phase::Done) return;
        (self.get()->*onExpiry)();
    });
}

// ---- connecting ----------------------------------------------------------------

void Exchange::Attempt() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Connecting;
    ++attempts_;
    // Raised before the link is closed, so whatever the close cancels already carries an old
    // number when its handler runs.
    const std::uint64_t generation = ++socketGeneration_;
    link_->Close();

    // The first attempt always gets its full timeout, even with no budget;
    // later ones never run past the budget.
    Millis timeout = req_.connect.attemptTimeout;
    // Rounded up, so a remainder of 0.4 ms counts as 1 ms and not as an exhausted budget. A
    // positive remainder caps the timeout: 2000 ms left cuts 5000 ms to 2000. With nothing left, a
    // first attempt keeps its 5000 ms and a later one gets 1 ms.
    const auto left = std::chrono::ceil<Millis>(budgetEnd_ - Clock::now());
    if (attempts_ > 1 || left > Millis(0)) timeout = std::max(Millis(1), std::min(timeout, left));

    Arm(timeout, &Exchange::OnConnectTimeout);
    link_->Open([self = shared_from_this(), generation](const std::string& error) {
        if (generation != self->socketGeneration_ || self->phase_ != Phase::Connecting) return;
        if (!error.empty())
            self->AttemptFailed(error);
        else
            self->Talk();
    });
}

void Exchange::OnConnectTimeout() {
    if (phase_ != Phase::Connecting) return;
    AttemptFailed("the connection attempt timed out");
}

void Exchange::AttemptFailed(const std::string& why) {
    // A timeout closes the link under a pending connect; the new number keeps that connect's own
    // error from counting as a second failure.
    ++socketGeneration_;
    link_->Close();
    const auto left = budgetEnd_ - Clock::now();
    // Retries only if time remains after the pause: with a 500 ms pause, 501 ms left retries and
    // 500 ms gives up.
    if (left > req_.connect.retryPause) {
        phase_ = Phase::Pausing;
        Arm(req_.connect.retryPause, &Exchange::Attempt);
        return;
    }
    Finish(ExchangeEnd::ConnectFailed, "no connection to " + Where() + " (" + std::to_string(attempts_) +
                                           (attempts_ == 1 ? " attempt" : " attempts") + "): " + why);
}

// ---- talking ---------------------------------------------------------------------

void Exchange::Talk() {
    // No path leads back to connecting from here, so the request is queued at most once, however
    // many connect attempts came before.
    phase_ = Phase::Talking;
    // The response clock starts when the request is handed over, so a
    // terminal that stops reading cannot stall the write forever either.
    Arm(req_.response.response, &Exchange::OnResponseTimeout);
    Queue(requestFrame_, false);
    Read();
}

void Exchange::Queue(std::vector<std::uint8_t> frame, bool isAbortFrame) {
    // Writes on one stream must not overlap, so a frame added while writing_ is set waits for the
    // running write's handler to start it.
    writeQueue_.push_back({std::move(frame), isAbortFrame});
    if (!writing_) WriteNext();
}

void Exchange::WriteNext() {
    if (writeQueue_.empty() || phase_ == Phase::Done) return;
    writing_ = true;
    const std::uint64_t generation = socketGeneration_;
    // The buffer only points at the front entry's bytes, so that entry stays queued until the
    // handler runs. A frame appended meanwhile may move the entries, but a moved vector keeps its
    // heap storage.
    link_->Write(asio::buffer(writeQueue_.front().bytes), [self = shared_from_this(), generation](
                                                              const asio::error_code& ec, std::size_t) {
        if (generation != self->socketGeneration_ || self->phase_ == Phase::Done) return;
        self->writing_ = false;
        const bool wasAbortFrame = self->writeQueue_.front().isAbortFrame;
        self->writeQueue_.erase(self->writeQueue_.begin());
        if (ec) {
            // The frame that failed may be the request with the abort still behind it; either way
            // the reason the abort began with is reported.
            if (self->phase_ == Phase::Aborting)
                self->Finish(self->abortReason_, self->abortDetail_ + "; the abort could not be sent: " + ec.message());
            else
                self->Finish(ExchangeEnd::ConnectionLost,
                             "the connection broke while the request was sent: " + ec.message());
            return;
        }
        if (wasAbortFrame) {
            if (self->req_.response.abortGrace <= Millis(0)) {
                self->Finish(self->abortReason_, self->abortDetail_);
                return;
            }
            self->Arm(self->req_.response.abortGrace, &Exchange::OnAbortUnconfirmed);
        }
        self->WriteNext();
    });
}

void Exchange::Read() {
    const std::uint64_t generation = socketGeneration_;
    link_->ReadSome(asio::buffer(readBuffer_),
                    [self = shared_from_this(), generation](const asio::error_code& ec, std::size_t n) {
                        if (generation != self->socketGeneration_ || self->phase_ == Phase::Done) return;
                        if (ec)
                            self->OnReadError(ec);
                        else
                            self->OnBytes(n);
                    });
}

void Exchange::OnReadError(const asio::error_code& ec) {
    const bool closed = ec == asio::error::eof;
    if (phase_ == Phase::Aborting) {
        Finish(abortReason_, abortDetail_ + (closed ? "; the terminal closed the connection"
                                                    : "; the connection broke: " + ec.message()));
        return;
    }
    Finish(ExchangeEnd::ConnectionLost, closed ? "the terminal closed the connection before answering"
                                               : "the connection broke before the answer: " + ec.message());
}

void Exchange::OnBytes(std::size_t n) {
    decoder_.Feed(readBuffer_.data(), n);
    try {
        // One read may carry several frames; the answer may be any of them.
        while (std::optional<proto::Message> message = decoder_.Next())
            if (OnMessage(*message)) return;
    } catch (const proto::ProtocolError& e) {
        Finish(ExchangeEnd::ProtocolError, e.what());
        return;
    }
    // Reached only while no frame has ended the exchange, so one read is outstanding at a time and
    // readBuffer_ is never filled by two.
    Read();
}

// Returns true once the exchange is finished, which stops the read loop. A result counts as the
// answer only if both its type and its id fit the request.
bool Exchange::OnMessage(proto::Message& message) {
    const bool isSale = std::holds_alternative<proto::SaleRequest>(req_.request);
    const bool aborting = phase_ == Phase::Aborting;

    if (auto* sale = std::get_if<proto::SaleResult>(&message); sale && isSale && sale->id == requestId_) {
        // A confirmed abort keeps its reason, so after a response timeout the outcome is TimedOut
        // with the sale_result attached.
        if (aborting && sale->outcome == proto::SaleOutcome::aborted) {
            Finish(abortReason_, abortDetail_, std::move(message));
        } else if (aborting) {
            // The terminal finished the sale before our abort reached it; its
            // word is what happened to the card, so it is what we report.
            Finish(ExchangeEnd::Answered, "the terminal completed the sale before the abort reached it",
                   std::move(message));
        } else {
            Finish(ExchangeEnd::Answered, {}, std::move(message));
        }
        return true;
    }
    if (auto* log = std::get_if<proto::LogResult>(&message); log && !isSale && log->id == requestId_) {
        Finish(ExchangeEnd::Answered, {}, std::move(message));
        return true;
    }
    if (auto* error = std::get_if<proto::ErrorResponse>(&message)) {
        // "no_held_sale" for our abort: the sale was no longer held, so its
        // own answer is already on the way; wait for it within the grace.
        if (req_.abortFrameId && error->id == *req_.abortFrameId) return false;
        // Id 0 is accepted as ours as well; for request 8, an error with id 7 goes on to the
        // protocol error below.
        if (error->id == requestId_ || error->id == 0) {
            Finish(ExchangeEnd::Answered, {}, std::move(message));
            return true;
        }
    }
    Finish(ExchangeEnd::ProtocolError, "unexpected message from the terminal: " + proto::Describe(message));
    return true;
}

void Exchange::OnResponseTimeout() {
    if (phase_ != Phase::Talking) return;
    std::string detail = "no answer within " + MillisText(req_.response.response);
    if (req_.abortFrameId)
        BeginAbort(ExchangeEnd::TimedOut, std::move(detail));
    else
        Finish(ExchangeEnd::TimedOut, std::move(detail));
}

// ---- ending early ------------------------------------------------------------------

void Exchange::OnAbort() {
    switch (phase_) {
        case Phase::Connecting:
        case Phase::Pausing:
            Finish(ExchangeEnd::Aborted, "aborted before the terminal was reached; nothing was sent");
            return;
        case Phase::Talking:
            if (req_.abortFrameId)
                BeginAbort(ExchangeEnd::Aborted, "aborted by the operator");
            else
                Finish(ExchangeEnd::Aborted, "aborted by the operator");
            return;
        // An abort during an abort changes nothing: after a timeout the end stays TimedOut.
        case Phase::Aborting:
        case Phase::Done:
            return;
    }
}

// Needs req_.abortFrameId to be set. The read loop from Talk keeps running, so the terminal's
// answer can still end the exchange before either deadline. With a close timeout of 2000 ms and a
// grace of 3000 ms, the wait is about 5000 ms at most.
void Exchange::BeginAbort(ExchangeEnd reason, std::string detail) {
    phase_ = Phase::Aborting;
    abortReason_ = reason;
    abortDetail_ = std::move(detail);
    // The close timeout bounds getting the abort frame out (behind the sale
    // frame if that is still being written); the grace starts once it is out.
    Arm(req_.response.closeTimeout, &Exchange::OnAbortUnconfirmed);
    Queue(proto::Encode(proto::AbortRequest{*req_.abortFrameId, requestId_}), true);
}

void Exchange::OnAbortUnconfirmed() {
    if (phase_ != Phase::Aborting) return;
    Finish(abortReason_, abortDetail_ + "; the terminal did not confirm the abort");
}

void Exchange::Finish(ExchangeEnd end, std::string detail, std::optional<proto::Message> answer) {
    // The first cause to arrive decides the outcome; later ones are dropped here.
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    ++timerGeneration_;
    ++socketGeneration_;
    timer_.cancel();
    link_->Close();
    // Moved out first: the completion may drop the last outside reference.
    Completion done = std::move(done_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    done_ = nullptr;
    if (done) done(ExchangeOutcome{end, std::move(answer), std::move(detail)});
}

}  // namespace pcpos::component
