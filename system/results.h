// Result codes shared by the engine, the driver link and the platform
// operations. Success is 0; every failure is negative.
#pragma once

enum {
    RESULT_OK = 0,
    ERR_OPEN = -2,         // a file could not be opened
    ERR_OVERFLOW = -8,     // no room: memory or a buffer ran out
    ERR_FORMAT = -11,      // the file is not what it should be
    ERR_TOO_MANY = -13,    // more items than fit
    ERR_RANGE = -13,       // a number outside its range (same value)
    ERR_NOT_PLAYING = -31  // nothing was playing
};
