// The options answered on the terminal before anything else starts: no display, no program folder,
// no single-instance lock.
#pragma once

#include <optional>
#include <ostream>

// When the arguments (argv[1..]) hold "--help"/"-h" or "--version", writes the answer to out and
// returns the exit code; otherwise returns nothing and the program starts as usual. The name after
// "-play" is a station's name, never an option. Every other argument, known or not, is left to the
// start-up sequence.
std::optional<int> AnswerTerminalOptions(int argc, const char* const* argv, std::ostream& out);
