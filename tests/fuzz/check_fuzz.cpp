// Fuzzing the song checker (--check): any bytes as a BGM, EFS or GXP file
// (the first byte says which, whether the FM driver is resident and which
// machine is modelled), checked as the Linux program checks it, with its
// report. The checker follows the program's own loading (nothing in its
// internal account), its exit code is 0, 1 or 2, a clean file has no
// finding and every piece it can select, every finding is at a line and
// column of the file, and the report is UTF-8 text of a length bounded by
// the file's, with no control byte but its line ends outside the songs'
// titles (a title is shown as the console decoder gives the program's own
// console text, control bytes and all).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "front/check/check.h"
#include "front/logic_state.h"
#include "tests/fuzz/fuzz_text.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& report) {
    std::fprintf(stderr, "%s\n%s", what, report.c_str());
    std::abort();
}

// A directory of this process's own for the checked file, removed at exit.
// Its name is in lower case as the program's file access looks for it:
// a name that is not would have it read the whole temporary directory at
// every open to find the name in another case.
const std::string& work_directory() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") +
                                 "/warbloom-check-fuzz-" + std::to_string(getpid()) + "-";
        for (int n = 0; n < 1000; ++n) {
            const std::string name = base + std::to_string(n);
            if (mkdir(name.c_str(), 0700) == 0) {
                return name;
            }
        }
        std::perror("mkdir");
        std::abort();
    }();
    return dir;
}

struct Removed {
    std::string path;
    ~Removed() {
        std::remove(path.c_str());
        rmdir(work_directory().c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kNames[3] = {"fuzz.bgm", "fuzz.efs", "fuzz.gxp"};
    const uint8_t how = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static Removed file{work_directory() + "/fuzz.bgm"};
    file.path = work_directory() + "/" + kNames[how % 3];
    if (FILE* out = std::fopen(file.path.c_str(), "wb")) {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) {
            fail("the file could not be written", "");
        }
    } else {
        fail("the file could not be made", "");
    }
    front::HostSettings settings;
    settings.fm_driver = (how / 3) % 2 == 0;
    settings.machine = (how / 6) % 2 == 0 ? host::MachineKind::kPc98 : host::MachineKind::kDosV;
    front::reset_logic_state();
    const front::CheckResult r = front::check_file({"/nowhere/warbloom", file.path}, settings);
    std::remove(file.path.c_str());
    const std::string report = front::check_report(r);

    if (!r.internal.empty()) {
        fail("the checker does not follow the program", report);
    }
    if (r.exit_code < 0 || r.exit_code > 2) {
        fail("an exit code other than 0, 1 or 2", report);
    }
    if (r.exit_code == 0 && (!r.findings.empty() || !r.message.empty() ||
                             static_cast<int>(r.pieces.size()) != r.piece_count)) {
        fail("a clean file with a finding, a refusal or a piece missing", report);
    }
    size_t lines = 1;
    for (char c : bytes) {
        lines += c == '\n' ? 1 : 0;
    }
    for (const front::Finding& f : r.findings) {
        if (f.line < 1 || static_cast<size_t>(f.line) > lines || f.column < 1 ||
            static_cast<size_t>(f.column) > bytes.size() + 1 || f.text.empty()) {
            fail("a finding outside the file, or without its text", report);
        }
    }
    if (!fuzz::valid_utf8(report)) {
        fail("the report is not UTF-8", report);
    }
    front::CheckResult untitled = r;
    for (front::PieceInfo& p : untitled.pieces) {
        p.title.clear();
    }
    for (char c : front::check_report(untitled)) {
        const auto b = static_cast<uint8_t>(c);
        if ((b < 0x20 && b != '\n') || b == 0x7F) {
            fail("a control byte in the report", report);
        }
    }
    if (report.size() > 256 * (bytes.size() + 64)) {
        fail("a report out of proportion to the file", report);
    }
    return 0;
}
