// The song checker's driver: the program's own argument reading and loading
// on a fresh machine model, its message for a refused file with the meaning
// in English, then the reader of the file's kind, and the report.
#include "front/check/check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "app/texts.h"
#include "fm/fmlink.h"
#include "front/check/check_kinds.h"
#include "front/display/console_text.h"
#include "front/end_message.h"
#include "front/program_dirs.h"
#include "front/report.h"
#include "front/run.h"
#include "music/engine.h"
#include "system/host/dos_files.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"

namespace front {

void CheckContext::find(size_t offset, Finding::Kind kind, std::string text) {
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    result.findings.push_back(Finding{kind, line, column, std::move(text)});
}

bool CheckContext::has_text_from(size_t offset) const {
    return bytes.find_first_not_of(" \t\r\n", offset) != std::string::npos ||
           text_after != std::string::npos;
}

size_t CheckContext::first_text_from(size_t offset) const {
    const size_t text = bytes.find_first_not_of(" \t\r\n", offset);
    return text == std::string::npos ? offset : text;
}

void add_tick_seconds(uint64_t ticks, int tempo, double seconds[3]) {
    // The engine's own arithmetic: timer_period = tempo_dividend / tempo.
    const uint32_t counts[3] = {CLOCK_COUNT_PC98, CLOCK_COUNT_PC98_8MHZ, CLOCK_COUNT_DOSV};
    const double rates[3] = {double(host::tone_clock_of(host::MachineKind::kPc98)),
                             double(host::tone_clock_of(host::MachineKind::kPc98_8MHz)),
                             kRtcRateHz};
    for (int k = 0; k < 3; ++k) {
        const uint32_t period = (counts[k] & ~1u) * DEFAULT_TEMPO / uint32_t(tempo);
        seconds[k] += double(ticks) * period / rates[k];
    }
}

std::string shown_byte(uint8_t b) {
    if (b >= 0x20 && b < 0x7F) {
        return std::string(1, char(b));
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", b);
    return hex;
}

namespace {

// The program's messages for a file it cannot open at all.
const char* const kUnreadable[] = {APP_MSG_BGM_OPEN, APP_MSG_EFS_OPEN};

const char* kind_label(uint16_t kind) {
    switch (kind) {
        case FILE_KIND_BGM:
            return "BGM";
        case FILE_KIND_EFS:
            return "EFS";
        default:
            return "GXP";
    }
}

bool is_text(char b) {
    return b != ' ' && b != '\t' && b != '\r' && b != '\n';
}

// Reads the file as the program's file access takes it: only a regular file
// (a FIFO, a directory or a device is refused before any read, and opened
// without waiting), and no further than its size, kKeptBytes of it kept and
// the rest only looked through for its first text. False when the file
// cannot be opened or read.
bool read_host_file(const std::string& path, CheckContext& c) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    c.size = ok ? static_cast<uint64_t>(st.st_size) : 0;
    uint64_t done = 0;
    char buf[65536];
    while (ok && done < c.size && c.text_after == std::string::npos) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, c.size - done));
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        const size_t got = static_cast<size_t>(n);
        const size_t kept = std::min(got, kKeptBytes - c.bytes.size());
        c.bytes.append(buf, kept);
        for (size_t i = kept; i < got; ++i) {
            if (is_text(buf[i])) {
                c.text_after = done + i;
                break;
            }
        }
        done += got;
    }
    ::close(fd);
    return ok;
}

std::string without_line_ends(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string decoded(const std::string& sjis) {
    ConsoleDecoder decoder;
    std::string text = decoder.feed(sjis) + decoder.finish();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

}  // namespace

CheckResult check_file(const std::vector<std::string>& program_args, const HostSettings& settings) {
    CheckResult result;
    host::Machine machine(settings.machine);
    host::CurrentMachine current(machine);
    // The program's own directory, where it looks for its default song: as a run finds it.
    const std::vector<std::string> dirs = program_directories(std::string_view());
    machine.dos().files().set_program_directory(host::Dos::kProgramDirectory, dirs);
    const std::vector<std::string> args(program_args.begin() + (program_args.empty() ? 0 : 1),
                                        program_args.end());
    const SongFile file = song_file(dirs, args);
    machine.set_clock_mode(host::ClockMode::kFast);
    // The program's message, should it end while it loads: the console's
    // bytes, then standard output's.
    std::string console, standard_output;
    machine.set_console_sink([&console](uint8_t b) { console.push_back(static_cast<char>(b)); });
    machine.set_stdout_sink(
        [&standard_output](std::string_view bytes) { standard_output.append(bytes); });
    std::unique_ptr<host::FmDriver> fm;
    if (settings.fm_driver) {
        fm = std::make_unique<host::FmDriver>(machine);
    }

    ArgVector argv(program_args);
    CheckContext context{{}, false, result};
    bool readable = false;
    int exit_code = -1;
    try {
        app_read_arguments(argv.argc(), argv.argv());
        result.file_name = file.shown;
        result.default_song = !file.named;
        result.kind = kind_label(app_settings.kind);
        readable = read_host_file(file.path, context);
        app_load_data();
        context.loaded = true;
        result.piece_count = app_settings.piece_count;
    } catch (const host::ProgramExit& e) {
        exit_code = e.code;
    }
    if (exit_code >= 0) {
        result.message = console + standard_output;
        result.exit_code = 1;
        result.meaning = end_message(exit_code, args, result.message, file);
        for (const char* m : kUnreadable) {
            // Standard output's text mode may add line ends of its own.
            if (without_line_ends(result.message) == without_line_ends(m)) {
                result.exit_code = 2;
            }
        }
        if (result.file_name.empty() || result.exit_code == 2) {
            result.exit_code = 2;  // the usage screen, or no file to check
            return result;
        }
    }
    if (!readable) {
        result.exit_code = 2;
        return result;
    }

    try {
        if (app_settings.kind == FILE_KIND_BGM) {
            check_songs(context);
        } else if (app_settings.kind == FILE_KIND_EFS) {
            check_effects(context);
        } else {
            check_fm(context);
        }
        if (context.loaded) {
            if (app_settings.kind == FILE_KIND_GXP) {
                fmlink_end();
                fmlink_free_data(app_fm_data);
            } else {
                music_finish();
            }
        }
    } catch (const host::ProgramExit& e) {
        result.internal += "the program ended (" + std::to_string(e.code) + ") while checked\n";
    }
    for (const std::string& e : machine.errors()) {
        result.internal += "machine: " + e + "\n";
    }
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    if (!result.internal.empty()) {
        result.exit_code = 2;
    } else if (result.exit_code == 0 && !result.findings.empty()) {
        result.exit_code = 1;
    }
    return result;
}

std::string check_report(const CheckResult& r) {
    std::ostringstream out;
    const char* const kinds[3] = {"pc98", "pc98-8mhz", "dosv"};
    const bool fm = r.kind == "GXP";
    const char* noun = r.kind == "BGM" ? "song" : r.kind == "EFS" ? "effect" : "FM song";
    // The file's name and its titles are the user's text: escaped, as every line of the program's.
    const std::string name = printable(r.file_name);
    out << name << ": " << (r.kind.empty() ? "?" : r.kind) << " file";
    if (r.default_song) {
        out << " (the default song file)";
    }
    if (r.message.empty()) {
        out << ", " << r.piece_count << " " << noun << (r.piece_count == 1 ? "" : "s")
            << " the program can select";
    }
    out << "\n";
    for (const PieceInfo& p : r.pieces) {
        out << noun << " " << p.number;
        if (!p.title.empty()) {
            out << " \"" << printable(decoded(p.title)) << "\"";
        }
        out << ": " << (fm ? "voices" : r.kind == "BGM" ? "parts" : "values");
        if (r.kind == "EFS") {
            out << " " << p.values;
        } else if (p.voices.empty()) {
            out << " none";
        } else {
            for (int v : p.voices) {
                out << " " << v;
            }
        }
        out << "; ";
        if (!fm) {
            out << p.ticks << " ticks, ";
        }
        for (int k = 0; k < 3; ++k) {
            out << (k > 0 ? " / " : "") << seconds_text(p.seconds[k]) << " (" << kinds[k] << ")";
        }
        out << "; tempo " << p.tempo_low;
        if (p.tempo_high != p.tempo_low) {
            out << "-" << p.tempo_high;
        }
        if (!p.lowest.empty()) {
            out << "; notes " << p.lowest << " to " << p.highest;
        }
        out << "\n";
    }
    for (const Finding& f : r.findings) {
        out << name << ":" << f.line << ":" << f.column << ": " << f.text << "\n";
    }
    if (!r.message.empty()) {
        out << "the program refuses the file: " << decoded(r.message) << "\n";
        if (!r.meaning.empty()) {
            out << "  (" << r.meaning << ")\n";
        }
    }
    if (!r.internal.empty()) {
        out << "the checker could not follow the program:\n" << r.internal;
    } else if (r.exit_code == 0) {
        out << "clean: nothing dropped or ignored\n";
    }
    return out.str();
}

int check_main(const std::vector<std::string>& program_args, const HostSettings& settings) {
    CheckResult result = check_file(program_args, settings);
    std::string report = check_report(result);
    bool failed = false;
    write_all(STDOUT_FILENO, report, "cannot write to standard output", failed);
    return failed ? kOutputFailedStatus : result.exit_code;
}

}  // namespace front
