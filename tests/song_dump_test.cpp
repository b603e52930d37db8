// What the engine makes of each song file in tests/data/songs, checked
// against the account kept beside it (<name>.dump for the PC-9801,
// <name>.dosv.dump for DOS/V, whose timer periods differ). The DOS build prints the
// same account in the emulators (tests/dos/songdump.test.js), so both
// programs are held to one expectation. WARBLOOM_UPDATE_DUMPS=1 rewrites the
// kept accounts.
#include "tests/songdump/song_dump.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

std::string g_account;
void collect(const char* text) {
    g_account += text;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class SongDumpTest : public test::MachineTest {};

TEST_F(SongDumpTest, every_song_file_gives_its_kept_account) {
    fs::path dir = fs::path(WARBLOOM_TEST_DATA) / "songs";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".bgm") {
            continue;
        }
        ++files;
        for (auto kind : {host::MachineKind::kPc98, host::MachineKind::kDosV}) {
            remake(kind);
            std::string dos_name = entry.path().filename().string();
            for (char& c : dos_name) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            m().dos().files().add_file(dos_name, slurp(entry.path()));
            g_account.clear();
            song_dump(dos_name.c_str(), collect);
            fs::path kept = entry.path();
            kept.replace_extension(kind == host::MachineKind::kDosV ? ".dosv.dump" : ".dump");
            if (std::getenv("WARBLOOM_UPDATE_DUMPS") != nullptr) {
                std::ofstream(kept, std::ios::binary) << g_account;
            }
            EXPECT_EQ(g_account, slurp(kept)) << kept;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
