#pragma once
// Texts from the terminal, the component or the user as plain output shows
// them: never a raw control character, so that an escape sequence in a
// terminal's answer cannot retitle or repaint the operator's window. JSON
// output does not use this; its own escaping keeps the text exact.
#include <string>
#include <string_view>

namespace pcpos::cli {

// `text` (UTF-8) with every C0 control, DEL and C1 control written out:
// \t \n \r, \e for ESC, \u00XX for the rest. Everything else is unchanged.
std::string Shown(std::string_view text);

}  // namespace pcpos::cli
