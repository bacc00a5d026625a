#pragma once
// Errors raised while an event is delivered stop at the sink: they never
// unwind into the component's call. The host decides what to do with them
// (the toolkit shows its error box); without a host they go to stderr.
// Apart from the server wrapper because the apartment reports through it
// too, and a component linked into its own module must not carry the host's
// wrapper for that.
#include <exception>
#include <functional>

namespace pcpos::ole {

using EventErrorHandler = std::function<void(std::exception_ptr)>;
void SetEventErrorHandler(EventErrorHandler handler);
void ReportEventError(std::exception_ptr error) noexcept;

}  // namespace pcpos::ole
