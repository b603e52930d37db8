// The logic's global records, reset to what a freshly started program has:
// for a second run of the program in the same process (a song file dropped
// on the window) and for the tests, which run it many times.
#pragma once

#include <cstddef>
#include <span>

namespace front {

// Puts every global of the logic back to its value at the program's start.
void reset_logic_state();

// A global of the logic that the reset puts back: its name as
// `nm -C --defined-only` gives it, its bytes.
struct LogicGlobal {
    const char* name;
    void* at;
    std::size_t size;
};
std::span<const LogicGlobal> logic_globals();

// A global of the logic that the reset leaves alone, and why that is right.
struct LogicGlobalSetAside {
    const char* name;
    const char* why;
};
std::span<const LogicGlobalSetAside> logic_globals_set_aside();

}  // namespace front
