// songdump.exe FILE: what the engine makes of a song file, the same account
// the Linux tests keep in tests/data/songs/<name>.dump.
#include "print.h"
#include "system/dos/dosrt.h"
#include "tests/songdump/song_dump.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        print("usage: songdump FILE\n");
        return 1;
    }
    song_dump(argv[1], print);
    return 0;
}
