// wav_close: whether two 16-bit WAV files of the program hold the same sound
// within the rounding of the synthesis: over their common length no sample
// differs by more than 4, and neither is longer by more than 50 ms (the live
// session's sound device takes its last chunk whole). Exit status 0 when
// they do, 1 when not (with where), 2 when a file cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kHeader = 44;
constexpr size_t kRate = 48000;

bool samples(const char* path, std::vector<int>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < kHeader) {
        return false;
    }
    for (size_t i = kHeader; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<short>(bytes[i] | bytes[i + 1] << 8));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> a, b;
    if (argc != 3 || !samples(argv[1], a) || !samples(argv[2], b)) {
        std::fprintf(stderr, "usage: wav_close A.wav B.wav (16-bit WAV files)\n");
        return 2;
    }
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (std::abs(a[i] - b[i]) > 4) {
            std::fprintf(stderr, "wav_close: sample %zu differs: %d and %d\n", i, a[i], b[i]);
            return 1;
        }
    }
    if (std::max(a.size(), b.size()) - common > kRate / 20) {
        std::fprintf(stderr, "wav_close: lengths %zu and %zu samples\n", a.size(), b.size());
        return 1;
    }
    return 0;
}
