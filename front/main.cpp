// warbloom for Linux: reads the host options, builds the machine model of
// the chosen kind, connects its console and standard output to this
// process, and runs the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "front/check/check.h"
#include "front/check/piece.h"
#include "front/display/console_text.h"
#include "front/display/display.h"
#include "front/end_message.h"
#include "front/input/input.h"
#include "front/input/signals.h"
#include "front/logic_state.h"
#include "front/options.h"
#include "front/program_dirs.h"
#include "front/report.h"
#include "front/run.h"
#include "front/run_files.h"
#include "front/sound/midi.h"
#include "front/sound/sound.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"

using front::write_all;

namespace {

// One run of the program on a machine of its own, shown by `display` (for
// the next run, the window of the last): the exit status.
int run_once(front::CommandLine& cl, front::Display& display) {
    // The program's arguments, as DOS would give them.
    std::vector<std::string> args;
    // Argument 0 is the model's short path of the program; its directory is
    // the installed data directory, then the executable's own.
    args.push_back(host::Dos::kProgramPath);
    args.insert(args.end(), cl.program_args.begin(), cl.program_args.end());
    const std::vector<std::string> program_dirs = front::program_directories(cl.program_path);
    // A first argument that names no song file: the default song plays in its place.
    const std::string not_a_song =
        front::not_a_song_warning(cl.program_args, front::song_file(program_dirs, cl.program_args));
    if (!not_a_song.empty()) {
        front::tell_user(not_a_song);
    }
    if (cl.settings.check) {
        return front::check_main(args, cl.settings);  // front/check/check.h: nothing is played
    }

    std::string error;
    // Every output checked before any file is opened.
    if (!front::check_outputs(cl.settings,
                              front::song_file_candidates(program_dirs, cl.program_args), error)) {
        front::tell_user(error);
        return 2;
    }
    // Every regular output gets its new file beside its target before any
    // writer opens one: a failure from here on leaves the targets as they were.
    if (!front::stage_outputs(cl.settings, error)) {
        front::tell_user(error);
        return 2;
    }

    host::Machine machine(cl.settings.machine);
    host::CurrentMachine current(machine);
    machine.dos().files().set_program_directory(host::Dos::kProgramDirectory, program_dirs);
    machine.set_clock_mode(cl.settings.clock == front::Clock::fast ? host::ClockMode::kFast
                                                                   : host::ClockMode::kRealTime);
    // The program's own code, its DOS calls and its key checks take the machine's time.
    machine.time().keep_machine_pace();

    // Input first: a bad trace or a missing terminal ends the run before any
    // file is written.
    // The display (front/display/display.h) decides where the input comes from: with
    // the window, its keyboard and mouse unless an option says otherwise.
    if (!display.choose(cl.settings, cl.program_args, host::is_pc98(machine.kind()), error)) {
        front::tell_user(error);
        return 2;
    }
    if (display.window() && cl.settings.input == front::InputSource::automatic) {
        cl.settings.input = front::InputSource::window;
    }
    // Input (front/input/input.h): the terminal's keyboard and mouse or an
    // input trace, the time limit, and the signals; the terminal is in raw
    // mode from here until input.finish().
    front::Input input;
    if (display.window()) {
        const bool events = cl.settings.input == front::InputSource::window;
        input.set_window_poll([&display, &input, events](int64_t now) {
            const front::EventSink to_machine = [&input](const front::TraceEvent& e) {
                input.window_event(e);
            };
            if (display.service(now, events ? to_machine : front::EventSink())) {
                input.end_asked();
            }
        });
        input.set_window_ready_fd(display.events_fd());
    }
    if (!input.start(machine, cl.settings, error)) {
        front::tell_user(error);
        return 2;
    }
    // End of input

    // The FM driver, resident before the program starts, as a user loads it.
    std::unique_ptr<host::FmDriver> fm;
    if (cl.settings.fm_driver) {
        fm = std::make_unique<host::FmDriver>(machine);
        fm->set_message_sink(
            [](const std::string& line) { front::tell_user(front::printable(line)); });
    }

    front::SoundOutput sound;
    if (!sound.start(machine, cl.settings, error, fm.get(),
                     front::song_file(program_dirs, cl.program_args).path)) {
        front::tell_user(error);
        return 2;
    }
    // What sounded as a MIDI file (front/sound/midi.h), written as the run ends.
    front::MidiOutput midi;
    if (!cl.settings.midi_file.empty() &&
        !midi.start(machine, fm.get(), cl.settings.midi_file, error)) {
        front::tell_user(error);
        return 2;
    }
    display.set_volume_control([&sound](int volume) { return sound.set_volume(volume); },
                               sound.volume());

    // Console (front/display/display.h): raw bytes to a file, decoded for the
    // terminal, or the window's screen.
    if (!display.connect(machine, error)) {
        front::tell_user(error);
        return 2;
    }
    // The end of what the program prints, for the line that says why it ended.
    front::PrintedTail printed;
    machine.set_console_sink([&display, &printed](uint8_t b) {
        display.console(b);
        printed.add(std::string_view(reinterpret_cast<const char*>(&b), 1));
    });
    bool stdout_failed = false;
    front::ConsoleDecoder stdout_text;
    stdout_text.set_colour(front::colour_wanted());
    stdout_text.set_plain(::isatty(STDOUT_FILENO) == 0);  // a pipe or a file: the text alone
    machine.set_stdout_sink([&](std::string_view bytes) {
        printed.add(bytes);
        write_all(STDOUT_FILENO, stdout_text.feed(bytes), "cannot write to standard output",
                  stdout_failed);
    });

    int code = cl.settings.piece > 0 ? front::run_piece(args, cl.settings.piece)
                                     : front::run_program(args);
    input.finish();  // input: the terminal put back, the signals given back
    // Why the program ended, in English, naming the file as the user did (unless
    // an output that failed ended it).
    const std::string said = front::end_message(code, cl.program_args, printed.text(),
                                                front::song_file(program_dirs, cl.program_args));
    if (!said.empty() && !front::output_failed()) {
        front::tell_user(said);
    }
    display.show();  // the closing lines in the window while the sound drains

    sound.finish();
    midi.finish();
    write_all(STDOUT_FILENO, stdout_text.finish(), "cannot write to standard output",
              stdout_failed);
    // In the window the end stays to be read, or a dropped file is the next run's.
    display.linger(front::output_failed() ? front::kOutputFailedStatus : code,
                   input.end_signal() != 0);
    if (!display.finish(error)) {
        front::tell_user(error);
        code = 2;
    }
    // input: a signal that asked for the end ends the process as that signal would
    // (but SIGPIPE and SIGXFSZ came with the write whose failure was said).
    const int sig = input.end_signal();
    if (sig != 0 && !(front::output_failed() && (sig == SIGPIPE || sig == SIGXFSZ))) {
        // Its outputs end as at a normal end: in their places when whole.
        front::end_outputs(front::run_produced_outputs(code) && !front::output_failed());
        front::end_by_signal(sig);
    }
    return front::output_failed() ? front::kOutputFailedStatus : code;
}

}  // namespace

int main(int argc, char** argv) {
    front::keep_standard_descriptors();
    front::CommandLine cl = front::parse_command_line(argc, argv, front::read_settings_file());
    if (cl.outcome == front::Outcome::error) {
        std::fputs(cl.message.c_str(), stderr);
        return front::exit_status(cl.outcome);
    }
    if (cl.outcome != front::Outcome::run) {
        // The help or the version: a write that fails is said, as any output's.
        bool failed = false;
        write_all(STDOUT_FILENO, cl.message, "cannot write to standard output", failed);
        return failed ? front::kOutputFailedStatus : front::exit_status(cl.outcome);
    }
    for (const std::string& warning : cl.warnings) {
        std::fputs(warning.c_str(), stderr);
    }
    // The display outlives a run: a song file dropped on the window is played
    // by a new run in the same window, in place of the file argument.
    front::Display display;
    int code = run_once(cl, display);
    for (std::string file = display.take_next_file(); !file.empty();
         file = display.take_next_file()) {
        cl.program_args = front::with_dropped_file(cl.program_args, file);
        front::forget_told();
        front::forget_output_failure();
        // The program starts afresh, as DOS would load it again: every global
        // of the logic as the process found it.
        front::reset_logic_state();
        code = run_once(cl, display);
    }
    // The outputs replace their targets only when the run produced them:
    // after an error (exit status 1 or 2) every target stays as it was.
    if (!front::end_outputs(front::run_produced_outputs(code))) {
        code = front::kOutputFailedStatus;
    }
    return code;
}
