#pragma once
// Automation errors and the one place where a failure status becomes an
// exception (OleCheck), so callers never look at status codes themselves.
#include "ErrorInfo.h"
#include "Status.h"
#include "rtl/Errors.h"

namespace pcpos::ole {

// Any automation failure.
class EOleError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A failure status from the runtime or a component, kept with the error.
class EOleSysError : public EOleError {
public:
    EOleSysError(rtl::String message, HRESULT errorCode) : EOleError(std::move(message)), code_(errorCode) {}
    HRESULT ErrorCode() const noexcept { return code_; }

private:
    HRESULT code_;
};

// An exception raised inside a component: its code and description.
class EOleException : public EOleSysError {
public:
    EOleException(rtl::String message, HRESULT errorCode, rtl::String source = {})
        : EOleSysError(std::move(message), errorCode), source_(std::move(source)) {}
    const rtl::String& Source() const noexcept { return source_; }

private:
    rtl::String source_;
};

// An object that refused an interface the caller needed.
class EIntfCastError : public rtl::Exception {
public:
    EIntfCastError() : rtl::Exception(u"Interface not supported") {}
};

// The early-bound rule: a negative status fails at once. The message is the
// description that the component left in this thread's error information,
// else the text for the status.
void OleCheck(HRESULT hr);

// Raises EOleSysError with the text for `hr`.
[[noreturn]] void OleError(HRESULT hr);

}  // namespace pcpos::ole
