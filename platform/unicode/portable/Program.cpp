// Linux: the command line and the terminal already speak UTF-8.
#include "unicode/Path.h"
#include "unicode/Program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pcpos::unicode {

void OpenStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower numbers are open by now, so what opens next takes this one.
        int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null < 0) {
            // No /dev/null (a bare chroot): an empty pipe without a writer reads
            // as its end and refuses writes, which is as good.
            int ends[2];
            if (::pipe(ends) != 0) continue;
            ::close(ends[1]);
            null = ends[0];
        }
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

struct ConsoleOutput::Installed {};
ConsoleOutput::ConsoleOutput() = default;
ConsoleOutput::~ConsoleOutput() = default;

std::FILE* OpenFile(std::string_view name, const char* mode) { return std::fopen(PathFromUtf8(name).c_str(), mode); }

}  // namespace pcpos::unicode
