// The benchmarks' song: read from the assets, played through the engine.
#include "bench/bench_song.h"

#include <fstream>
#include <sstream>

#include "music/control.h"
#include "music/engine.h"
#include "music/loader.h"
#include "system/sysops.h"

namespace bench {

std::string default_song_file() {
    std::ifstream f(WARBLOOM_ASSETS "/warbloom.bgm", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void play_song(host::Machine& m, const std::string& file, int16_t song, double seconds) {
    m.dos().files().add_file("S.BGM", file);
    music_init(8192);
    music_load_songs("S.BGM", 0, 0);
    music_select_song(song);
    music_play();
    const auto end = static_cast<uint64_t>(seconds * m.tone_clock_hz());
    while (m.now() < end) {
        sys_idle();
    }
    music_finish();
}

}  // namespace bench
