#include "simulator/Output.h"

#include <cerrno>
#include <cstring>

namespace pcpos::simulator {

// A console or pipe write here cannot be waited on with a timeout: it blocks
// as it always did, and the trace's writer thread is left behind at exit when
// it does not return in time. Windows has no SIGPIPE: a closed pipe is a
// failed write already.
WriteResult WriteStream(std::FILE* stream, std::string_view text, const std::function<bool()>& /*give_up*/) {
    errno = 0;
    const std::size_t n = std::fwrite(text.data(), 1, text.size(), stream);
    if (n != text.size() || std::fflush(stream) != 0) {
        const int error = errno;
        std::clearerr(stream);
        // A pipe whose reader has gone reports EINVAL or EPIPE from the C runtime.
        return {WriteResult::Status::failed, error != 0 ? std::strerror(error) : "write failed",
                error == EPIPE || error == EINVAL};
    }
    return {};
}

void PrepareWriterThread() {}

void IgnoreBrokenPipe() {}

}  // namespace pcpos::simulator
