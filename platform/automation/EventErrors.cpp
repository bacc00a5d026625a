#include "EventErrors.h"

#include <cstdio>
#include <mutex>

namespace pcpos::ole {

namespace {
std::mutex g_handlerMutex;
EventErrorHandler g_handler;
}  // namespace

void SetEventErrorHandler(EventErrorHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void ReportEventError(std::exception_ptr error) noexcept {
    EventErrorHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    try {
        if (handler) {
            handler(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while delivering an event: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "error while delivering an event\n");
    }
}

}  // namespace pcpos::ole
