// The model's DOS: files found whatever their case, reads into far memory,
// seeks, memory blocks with the largest-block answer, and the record of
// ports and services a machine kind does not have.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "system/sysops.h"
#include "tests/support.h"

namespace {

const std::string kData = WARBLOOM_TEST_DATA;

class ModelDosTest : public test::MachineTest {};

TEST_F(ModelDosTest, opens_reads_seeks_and_closes_a_file_by_any_case) {
    std::string name = kData + "/mixed_case.txt";
    int16_t h = sys_file_open(name.c_str());
    ASSERT_GE(h, 5);
    uint16_t seg = 0;
    ASSERT_NE(seg = sys_dos_alloc(1, nullptr), 0);
    EXPECT_EQ(sys_file_seek(h, 0, 2), 13);  // the size
    EXPECT_EQ(sys_file_seek(h, 7, 0), 7);
    EXPECT_EQ(sys_file_read(h, SysFar{0, seg}, 16), 6);  // the rest only
    std::string got;
    for (uint16_t i = 0; i < 6; ++i) {
        got.push_back(static_cast<char>(sys_peekb(seg, i)));
    }
    EXPECT_EQ(got, "DOS!\r\n");
    EXPECT_EQ(sys_file_read(h, SysFar{0, seg}, 16), 0);  // at the end
    EXPECT_EQ(sys_file_close(h), RESULT_OK);
    EXPECT_EQ(sys_file_close(h), ERR_RANGE);
    EXPECT_EQ(sys_file_read(h, SysFar{0, seg}, 1), -6);  // invalid handle
    EXPECT_EQ(sys_dos_free(seg), RESULT_OK);
}

TEST_F(ModelDosTest, dos_names_map_to_host_paths) {
    std::string dos = kData;
    for (char& c : dos) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_GE(sys_file_open(("C:" + dos + "\\MIXED_CASE.TXT").c_str()), 5);
    EXPECT_EQ(sys_file_open((kData + "/nosuch.bgm").c_str()), ERR_OPEN);
    EXPECT_EQ(sys_file_open(kData.c_str()), ERR_OPEN);  // a directory
    EXPECT_EQ(sys_file_open(""), ERR_OPEN);
}

// The program's own directory is where the front end says: the first host
// directory that has the file, whatever the name's case and separators.
TEST_F(ModelDosTest, names_in_the_programs_directory_are_found_in_its_host_directories) {
    const std::string share = test::temp_path("share"), bin = test::temp_path("bin");
    ::mkdir(share.c_str(), 0700);
    ::mkdir(bin.c_str(), 0700);
    std::ofstream(share + "/warbloom.bgm") << "1";
    std::ofstream(bin + "/WARBLOOM.BGM") << "22";
    std::ofstream(bin + "/only.efs") << "333";
    m().dos().files().set_program_directory(host::Dos::kProgramDirectory, {share, bin});
    EXPECT_EQ(m().dos().files().find("c:\\warbloom\\warbloom.bgm"), 1);
    EXPECT_EQ(m().dos().files().find("C:/WarBloom/WARBLOOM.BGM"), 1);
    EXPECT_EQ(m().dos().files().find("c:\\warbloom\\only.efs"), 3);
    EXPECT_LT(m().dos().files().find("c:\\warbloom\\nosuch.bgm"), 0);
    EXPECT_LT(m().dos().files().find("c:\\warbloom\\"), 0);
    EXPECT_GE(sys_file_open("c:\\warbloom\\only.efs"), 5);
    std::remove((share + "/warbloom.bgm").c_str());
    EXPECT_EQ(m().dos().files().find("c:\\warbloom\\warbloom.bgm"), 2);  // the next directory's
    std::remove((bin + "/WARBLOOM.BGM").c_str());
    std::remove((bin + "/only.efs").c_str());
    ::rmdir(share.c_str());
    ::rmdir(bin.c_str());
}

TEST_F(ModelDosTest, handles_run_out_at_twenty) {
    std::string name = kData + "/mixed_case.txt";
    for (int i = 5; i < 20; ++i) {
        ASSERT_EQ(sys_file_open(name.c_str()), i);
    }
    EXPECT_EQ(sys_file_open(name.c_str()), ERR_OPEN);
}

TEST_F(ModelDosTest, memory_requests_answer_the_largest_block) {
    uint16_t largest = 0;
    EXPECT_EQ(sys_dos_alloc(0xFFFF, &largest), 0);
    uint16_t expected = static_cast<uint16_t>(
        0xA000 - (m().dos().psp_segment() + host::MachineConfig{}.program_paras) - 1);
    EXPECT_EQ(largest, expected);
    uint16_t a = sys_dos_alloc(0x100, &largest);
    ASSERT_NE(a, 0);
    EXPECT_EQ(a, m().dos().psp_segment() + host::MachineConfig{}.program_paras + 1);
    EXPECT_EQ(sys_dos_alloc(0xFFFF, &largest), 0);
    EXPECT_EQ(largest, expected - 0x101);
    EXPECT_EQ(sys_dos_free(a), RESULT_OK);
    EXPECT_EQ(sys_dos_alloc(0xFFFF, &largest), 0);
    EXPECT_EQ(largest, expected);
}

TEST_F(ModelDosTest, vectors_are_got_and_set) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3560;
    plat_int(VEC_DOS, &r);
    SysFar old{r.bx, r.es};
    sys_regs_clear(&r);
    r.ax = 0x2560;
    r.ds = 0x1234;
    r.dx = 0x5678;
    plat_int(VEC_DOS, &r);
    EXPECT_EQ(sys_peekw(0, 0x60 * 4), 0x5678);
    EXPECT_EQ(sys_peekw(0, 0x60 * 4 + 2), 0x1234);
    sys_regs_clear(&r);
    r.ax = 0x2560;
    r.ds = old.seg;
    r.dx = old.off;
    plat_int(VEC_DOS, &r);
}

TEST_F(ModelDosTest, keyboard_status_and_flush) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0B00;
    plat_int(VEC_DOS, &r);
    EXPECT_EQ(r.ax & 0xFF, 0x00);
    m().type_key('x');
    sys_regs_clear(&r);
    r.ax = 0x0B00;
    plat_int(VEC_DOS, &r);
    EXPECT_EQ(r.ax & 0xFF, 0xFF);
    EXPECT_EQ(m().dos().keys_waiting(), 1u);  // the status leaves it in the buffer
    sys_regs_clear(&r);
    r.ax = 0x0C00;
    plat_int(VEC_DOS, &r);
    EXPECT_EQ(m().dos().keys_waiting(), 0u);
}

TEST_F(ModelDosTest, console_output_by_both_services) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0041;
    plat_int(VEC_FAST_CONSOLE, &r);
    sys_regs_clear(&r);
    r.ax = 0x0600;
    r.dx = 0x0042;
    plat_int(VEC_DOS, &r);
    EXPECT_EQ(m().recorder()->console, "AB");
    sys_stdout_write("x\ny");
    EXPECT_EQ(m().recorder()->standard_output, "x\r\ny");
}

TEST_F(ModelDosTest, data_written_by_a_call_comes_back_to_the_program) {
    // Read a file into the program's own data through plat_near_out.
    std::string name = kData + "/mixed_case.txt";
    int16_t h = sys_file_open(name.c_str());
    char buf[6] = {};
    SysFar at = plat_near_out(buf, sizeof buf - 1);
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3F00;
    r.bx = static_cast<uint16_t>(h);
    r.cx = 5;
    r.ds = at.seg;
    r.dx = at.off;
    plat_int(VEC_DOS, &r);
    EXPECT_STREQ(buf, "Hello");
    EXPECT_EQ(sys_file_close(h), RESULT_OK);
}

TEST(ModelErrors, ports_and_services_a_kind_lacks_are_recorded) {
    host::Machine m(host::MachineKind::kPc98);
    host::CurrentMachine current(m);
    EXPECT_TRUE(m.errors().empty());
    (void)plat_inb(0x61);  // the PC/AT speaker port: not on a PC-9801
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x5001;
    plat_int(0x80, &r);  // no code behind this vector
    sys_regs_clear(&r);
    r.ax = 0x9900;
    plat_int(VEC_DOS, &r);  // no such DOS function
    EXPECT_NE(r.flags & FLAG_CARRY, 0);
    ASSERT_EQ(m.errors().size(), 3u) << test::joined_errors(m);
    EXPECT_NE(m.errors()[0].find("port 0061h"), std::string::npos);
    EXPECT_NE(m.errors()[1].find("int 80h"), std::string::npos);
    EXPECT_NE(m.errors()[2].find("AX=9900h"), std::string::npos);
}

TEST(ModelErrors, a_pc98_leaves_the_video_query_unanswered) {
    host::Machine m(host::MachineKind::kPc98);
    host::CurrentMachine current(m);
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0F00;
    plat_int(VEC_VIDEO, &r);
    EXPECT_EQ(r.ax, 0x0F00);
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

}  // namespace

#ifdef WARBLOOM_DOS_EXE
#include <fstream>
#include <iterator>

namespace {

// The model's program block holds what warbloom.exe asks DOS for, so the
// arena gets no more on the model than it would on the machine.
TEST(ModelLayout, the_program_block_is_as_large_as_the_dos_program_needs) {
    std::ifstream f(WARBLOOM_DOS_EXE, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GE(b.size(), 0x20u);
    auto word = [&b](size_t at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
    unsigned header = word(8) * 16;
    unsigned image_paras = static_cast<unsigned>((b.size() - header + 15) / 16);
    unsigned needed = 0x10 + image_paras + word(0x0A);  // PSP, image, MINALLOC
    unsigned given = host::MachineConfig{}.program_paras;
    EXPECT_GE(given, needed);
    EXPECT_LE(given, needed + 0x200) << "the model's block is far larger than the program's";
}

}  // namespace
#endif
