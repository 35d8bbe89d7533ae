/*
 * Scans the arguments once for help and version requests and writes their text to the given
 * stream, before any other start-up work. The first such request found wins, and every other
 * argument is passed over.
 */
#include "app/TerminalOptions.h"

#include <string_view>

namespace {

constexpr std::string_view HelpText =
    "Использование: volnar [ПАРАМЕТР]...\n"
    "Интернет-радио проигрыватель.\n"
    "\n"
    "Параметры:\n"
    "  -dx          воспроизводить через собственный конвейер программы (громкость −5000..0)\n"
    "  -wmp         воспроизводить через GStreamer (по умолчанию; громкость 0..100)\n"
    "  -play ИМЯ    сразу запустить радиостанцию с этим точным именем\n"
    "  -tray        запуститься в компактном мини-проигрывателе\n"
    "  -noicons     показывать радиостанции простым списком, без значков и групп\n"
    "  -fav         запуститься с открытым избранным\n"
    "  -h, --help   показать эту справку и выйти\n"
    "  --version    показать версию и выйти\n"
    "\n"
    "Файлы программы хранятся в $VOLNAR_HOME, если он задан, иначе в папке программы, если в неё\n"
    "можно писать, иначе в ~/.local/share/volnar.\n";

}  // namespace

std::optional<int> AnswerTerminalOptions(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Skips the next argument, so a station named "--help" after -play is never taken as an
        // option. A trailing -play just ends the loop.
        if (argument == "-play") {
            ++i;  // a station's name, whatever it reads
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            out << HelpText << std::flush;
            return 0;
        }
        if (argument == "--version") {
            // VOLNAR_VERSION must be a string literal, joined to its neighbours at compile time.
            out << "Volnar " VOLNAR_VERSION "\n" << std::flush;
            return 0;
        }
    }
    return std::nullopt;
}
