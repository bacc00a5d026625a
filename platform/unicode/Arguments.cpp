// Arguments are checked as they arrive: text that is not UTF-8 is refused by
// name rather than decoded into something the user never typed.
#include "unicode/Program.h"
#include "unicode/Utf8.h"

namespace pcpos::unicode {

namespace {

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-' && arg != "--"; }

}  // namespace

std::optional<InvalidArgument> FirstInvalidArgument(const std::vector<std::string>& args,
                                                    const std::function<bool(std::string_view option)>& takes_value) {
    bool options_end = false;  // after "--" every argument is positional
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const std::optional<std::size_t> bad = FirstInvalidUtf8(arg);
        if (!bad) {
            if (arg == "--") options_end = true;
            continue;
        }
        if (!options_end) {
            // --name=value with the bad byte in the value
            const std::size_t equals = arg.find('=');
            if (IsOption(arg) && equals != std::string_view::npos && *bad > equals)
                return InvalidArgument{std::string(arg.substr(0, equals)), *bad - equals - 1};
            const std::string_view before = args[i - 1];
            if (i > 1 && IsOption(before) && before.find('=') == std::string_view::npos && takes_value(before))
                return InvalidArgument{std::string(before), *bad};
        }
        return InvalidArgument{"argument " + std::to_string(i), *bad};
    }
    return std::nullopt;
}

}  // namespace pcpos::unicode
