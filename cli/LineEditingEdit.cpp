// Linux: the shell's lines from libedit on a terminal (its readline
// interface: history, and Tab completing member and property names).
#include <editline/readline.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "LineReader.h"

namespace pcpos::cli {

namespace {

// libedit calls its completion hooks without a context: the one editing
// reader of the process keeps its words here.
std::vector<std::string> g_words;

char* NextWord(const char* text, int state) {
    static std::size_t next = 0;
    if (state == 0) next = 0;
    const std::size_t length = std::strlen(text);
    while (next < g_words.size()) {
        const std::string& word = g_words[next++];
        if (word.size() < length) continue;
        bool same = true;
        for (std::size_t i = 0; i < length && same; ++i)
            same =
                std::tolower(static_cast<unsigned char>(word[i])) == std::tolower(static_cast<unsigned char>(text[i]));
        if (same) return ::strdup(word.c_str());
    }
    return nullptr;
}

char** Complete(const char* text, int, int) {
    // No file names when nothing matches.
    rl_attempted_completion_over = 1;
    return rl_completion_matches(text, NextWord);
}

class EditReader : public LineReader {
public:
    explicit EditReader(const std::vector<std::string>& words) {
        g_words = words;
        rl_readline_name = "pcpos-cli";
        // Ctrl+C belongs to the program's own handler (Interrupts.cpp).
        rl_catch_signals = 0;
        rl_attempted_completion_function = Complete;
        using_history();
    }
    std::optional<std::string> Read() override {
        char* line = ::readline("pcpos> ");
        if (!line) {
            std::cout << '\n' << std::flush;  // the shell's prompt after Ctrl+D ends its line
            return std::nullopt;
        }
        std::string text(line);
        std::free(line);
        if (text.find_first_not_of(" \t") != std::string::npos) add_history(text.c_str());
        return text;
    }
};

}  // namespace

std::unique_ptr<LineReader> StandardInputReader(const std::vector<std::string>& words) {
    if (::isatty(STDIN_FILENO)) return std::make_unique<EditReader>(words);
    return StreamLineReader(std::cin);
}

}  // namespace pcpos::cli
