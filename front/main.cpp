// warbloom for Linux: reads the host options, builds the machine model of
// the chosen kind, connects its console and standard output to this
// process, and runs the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "front/check.h"
#include "front/console_text.h"
#include "front/input.h"
#include "front/options.h"
#include "front/piece.h"
#include "front/run.h"
#include "front/signals.h"
#include "front/sound.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"

namespace {

// Writes all of `s` to a file descriptor.
void write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n <= 0) {
            return;  // the reader has gone; nothing more to do
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

// Argument 0 as DOS gives it: the program's full path, so that the default
// song file is the one beside the executable.
std::string program_path(const std::string& given) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0 && n < static_cast<ssize_t>(FILE_NAME_SIZE - 5)) {
        return std::string(buf, static_cast<size_t>(n));
    }
    return given;  // too long for the program's file name: as typed
}

// The console device: the terminal. Without one, standard output.
int open_terminal() {
    if (::isatty(STDOUT_FILENO)) {
        return STDOUT_FILENO;
    }
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd >= 0 ? fd : STDOUT_FILENO;
}

}  // namespace

int main(int argc, char** argv) {
    front::CommandLine cl = front::parse_command_line(argc, argv);
    if (cl.outcome != front::Outcome::run) {
        std::FILE* to = cl.outcome == front::Outcome::error ? stderr : stdout;
        std::fputs(cl.message.c_str(), to);
        return front::exit_status(cl.outcome);
    }

    // The program's arguments, as DOS would give them.
    std::vector<std::string> args;
    args.push_back(program_path(cl.program_path));
    args.insert(args.end(), cl.program_args.begin(), cl.program_args.end());
    if (cl.settings.check) {
        return front::check_main(args, cl.settings);  // front/check.h: nothing is played
    }

    host::Machine machine(cl.settings.machine);
    host::CurrentMachine current(machine);
    machine.set_clock_mode(cl.settings.clock == front::Clock::fast ? host::ClockMode::kFast
                                                                   : host::ClockMode::kRealTime);
    // A DOS call takes about 10 microseconds of machine time in fast mode.
    machine.set_service_cost(machine.tone_clock_hz() / 100000);

    // Input first: a bad trace or a missing terminal ends the run before any
    // file is written.
    std::string error;
    // Input (front/input.h): the terminal's keyboard and mouse or an
    // input trace, the time limit, and the signals; the terminal is in raw
    // mode from here until input.finish().
    front::Input input;
    if (!input.start(machine, cl.settings, error)) {
        std::fprintf(stderr, "warbloom: %s\n", error.c_str());
        return 2;
    }
    // End of input

    // The FM driver, resident before the program starts, as a user loads it.
    std::unique_ptr<host::FmDriver> fm;
    if (cl.settings.fm_driver) {
        fm = std::make_unique<host::FmDriver>(machine);
    }

    front::SoundOutput sound;
    if (!sound.start(machine, cl.settings, error, fm.get())) {
        std::fprintf(stderr, "warbloom: %s\n", error.c_str());
        return 2;
    }

    // Console: raw bytes to a file, or decoded for the terminal.
    std::ofstream console_file;
    front::ConsoleDecoder console_text;
    int terminal = -1;
    if (!cl.settings.console_file.empty()) {
        console_file.open(cl.settings.console_file, std::ios::binary | std::ios::trunc);
        if (!console_file) {
            std::fprintf(stderr, "warbloom: cannot write the console to '%s'\n",
                         cl.settings.console_file.c_str());
            return 2;
        }
        machine.set_console_sink([&](uint8_t b) { console_file.put(static_cast<char>(b)); });
    } else {
        terminal = open_terminal();
        machine.set_console_sink([&](uint8_t b) {
            char c = static_cast<char>(b);
            write_all(terminal, console_text.feed(std::string_view(&c, 1)));
        });
    }
    front::ConsoleDecoder stdout_text;
    machine.set_stdout_sink(
        [&](std::string_view bytes) { write_all(STDOUT_FILENO, stdout_text.feed(bytes)); });

    const int code = cl.settings.piece > 0 ? front::run_piece(args, cl.settings.piece)
                                           : front::run_program(args);
    input.finish();  // input: the terminal put back, the signals given back

    sound.finish();
    write_all(STDOUT_FILENO, stdout_text.finish());
    if (terminal >= 0) {
        write_all(terminal, console_text.finish());
        if (terminal != STDOUT_FILENO) {
            ::close(terminal);
        }
    }
    console_file.close();
    // input: a signal that asked for the end ends the process as that signal would.
    if (input.end_signal() != 0) {
        front::end_by_signal(input.end_signal());
    }
    return code;
}
