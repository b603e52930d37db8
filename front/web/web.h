// The web page's run of the program (front/web/web_main.cpp): how far the
// machine may run in the browser's current slice, and the calls into the
// page's script (front/web/library.js) where control goes back to it.
#pragma once

#include <cstdint>

extern "C" {
// Back to the browser until its next slice (the page's frame callback); the
// program's stack is kept (Asyncify) and it goes on where it waited.
void web_js_wait(void);
// The program has ended: back to the browser for good; the page drops the
// program's stack and calls web_end with `code`.
void web_js_exit(int code);
}

namespace front::web {

// The tick of the tone clock up to which the machine may run in this slice.
uint64_t slice_end();

// The program waits for the next slice (or goes on): while it waits, its
// next event lies past the slice's end, so the sound up to there is known.
void set_waiting(bool waiting);

}  // namespace front::web
