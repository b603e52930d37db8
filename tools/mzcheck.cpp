// mzcheck: checks the MZ header of a tiny-model DOS executable and prints
// its size and its conventional-memory footprint.
//
//   mzcheck FILE.EXE [MAX_BLOCK_BYTES]
//
// The executable is what system/dos/tiny.ld lays out: no relocations,
// CS:IP = PSP:0100 and SS = PSP (FFF0h relative to the load segment, which
// DOS puts 10h paragraphs above the PSP), the stack top inside the memory DOS
// allocates, MINALLOC = MAXALLOC so that DOS allocates exactly that, and all
// of it within one 64 KiB segment. The footprint is the size of the DOS
// memory block the program occupies: PSP, image and the MINALLOC paragraphs.
// Exit status 0 when every check passes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct MzHeader {
    unsigned signature, last_page_bytes, pages, relocations, header_paras;
    unsigned min_alloc, max_alloc, ss, sp, ip, cs;
};

unsigned word_at(const std::vector<unsigned char>& b, size_t off) {
    return b[off] | (b[off + 1] << 8);
}

MzHeader read_header(const std::vector<unsigned char>& b) {
    return MzHeader{word_at(b, 0x00), word_at(b, 0x02), word_at(b, 0x04), word_at(b, 0x06),
                    word_at(b, 0x08), word_at(b, 0x0A), word_at(b, 0x0C), word_at(b, 0x0E),
                    word_at(b, 0x10), word_at(b, 0x14), word_at(b, 0x16)};
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE.EXE [MAX_BLOCK_BYTES]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mzcheck: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), {});
    const std::string name = base_name(argv[1]);

    int errors = 0;
    auto fail = [&](const char* what) {
        std::printf("mzcheck: %s: %s\n", name.c_str(), what);
        ++errors;
    };
    if (file.size() < 0x20) {
        fail("shorter than an MZ header");
        return 1;
    }
    const MzHeader h = read_header(file);
    const unsigned long header_bytes = h.header_paras * 16ul;
    const unsigned long size_in_header =
        h.last_page_bytes ? (h.pages - 1) * 512ul + h.last_page_bytes : h.pages * 512ul;
    const unsigned long image = file.size() > header_bytes ? file.size() - header_bytes : 0;
    // DOS loads the image in whole paragraphs after the 256-byte PSP, then
    // adds MINALLOC paragraphs (MAXALLOC, when there is room for it).
    const unsigned long image_end = 0x100 + image;
    const unsigned long block = 0x100 + (image + 15) / 16 * 16 + h.min_alloc * 16ul;

    if (h.signature != 0x5A4D)
        fail("no MZ signature");
    if (size_in_header != file.size())
        fail("page count and last-page bytes disagree with the size");
    if (header_bytes < 0x20 || header_bytes > file.size())
        fail("bad header size");
    if (h.relocations != 0)
        fail("relocations present");
    if (h.cs != 0xFFF0 || h.ip != 0x100)
        fail("entry point is not PSP:0100");
    if (h.ss != 0xFFF0)
        fail("stack segment is not the PSP");
    if (h.min_alloc != h.max_alloc)
        fail("MAXALLOC differs from MINALLOC: DOS would give more");
    if (h.max_alloc == 0)
        fail("MAXALLOC is 0, which loads the program high");
    if (h.sp & 1)
        fail("odd stack pointer");
    if (h.sp <= image_end)
        fail("stack top inside the file image");
    if (h.sp > block)
        fail("stack top beyond the memory DOS allocates");
    if (h.sp == 0 || block > 0xFFF0)
        fail("does not fit one 64 KiB segment");
    if (argc == 3 && block > std::strtoul(argv[2], nullptr, 0))
        fail("footprint over budget");

    std::printf(
        "%s: %zu bytes; conventional memory %lu bytes (PSP 256, image %lu, "
        "BSS and stack %lu)\n",
        name.c_str(), file.size(), block, image, block - 0x100 - image);
    return errors ? 1 : 0;
}
