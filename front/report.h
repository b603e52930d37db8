// The program's own lines on standard error: text from outside the program
// (file names, the content of a bad line) shown with its unprintable bytes
// escaped, and the first output that fails, said once, which ends the run.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace front {

// `text` with every byte that is not printable UTF-8 (control bytes, DEL,
// bytes of no valid UTF-8 sequence) written as \xNN, and a backslash as \\.
std::string printable(std::string_view text);

// "warbloom: `line`" on standard error: a line for the user in English (why
// the run ended, a warning), kept as the last one told, so that the window
// and the page can show it under the screen too. `line` is shown as it is:
// text from outside the program in it goes through printable() first.
void tell_user(std::string_view line);
// The last line told since the start (or since forget_told), or empty.
const std::string& last_told();
void forget_told();

// "warbloom: `what`: `reason`" on standard error, for the first output that
// fails; later failures add nothing. From then on output_failed() is true:
// the input ends the program in its own order, and main's exit status is
// kOutputFailedStatus.
void report_output_failure(std::string_view what, std::string_view reason);
namespace report_flags {
// Set once, from whichever thread writes the output that fails; read at every
// idle point of the machine, so read in place.
extern std::atomic<bool> output_failed;
}  // namespace report_flags
inline bool output_failed() {
    return report_flags::output_failed.load(std::memory_order_relaxed);
}
// Forgets a failure (for a second run in the same process, as the tests make).
void forget_output_failure();

constexpr int kOutputFailedStatus = 2;

// Writes all of `s` to a file descriptor; a failure (the reader has gone,
// a full disk) is reported as the failure of `what`, ends the run, and
// leaves `failed` set: nothing more is written there, while the other
// outputs go on to the closing lines.
void write_all(int fd, std::string_view s, const char* what, bool& failed);

}  // namespace front
