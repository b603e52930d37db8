// gxtest.exe: a silent stand-in for the resident FM driver, for the emulator
// tests. Run once, it puts its entry on interrupt 50h (a short jump over the
// signature "GXDRV" at entry + 2) and stays resident with its whole image;
// afterwards it answers the driver's functions without a sound and notes
// every call in a log that gxlog.exe prints.
//
//   gxtest: resident at SSSS:OOOO paragraphs=NNN
//   gxtest: a driver is resident already             (exit code 1, nothing installed)
//
// The functions (AH), with AL as the caller passes it:
//   0  take the text at DS:DX. Text that begins with "GXP1": carry clear, AL 1,
//      and the songs are counted (below). Anything else: carry set, AL 0, and
//      no songs.
//   1  end the work with the data: nothing plays, no songs; carry clear, AL 1.
//   2  play song AL: from 1 to the song count, playing = 1, carry clear, AL 1;
//      any other number: carry set, AL 0.
//   3  stop: playing = 0 at once; carry clear, AL 1.
//   4  status: AX = playing (0 or 1), DL = the song count, DH kept; carry clear.
//   7Fh the log: ES:BX its first entry, CX the entries in it, DX the calls that
//      found it full; carry clear, AX 0. This call is not logged.
//   any other: carry set, AL 0.
// Every other register comes back as the caller left it, 32-bit halves
// included. Each logged call is one word, AH high and AL low, in call order.
//
// Song count: the text after the first line is read line by line up to a line
// whose first letters (blanks before them skipped) are END. ';' starts a
// comment to the end of the line; '*' ends a song. A song counts when some
// character other than a blank, CR or ',' stands in it outside comments, so a
// '*' after the last song adds none. At most 255. A NUL or 1Ah byte before the
// END line, or no END line within 64 KiB, refuses the text as above.
#include "print.h"
#include "system/dos/dosrt.h"

enum {
    FM_VECTOR = 0x50,
    FN_SET_DATA = 0,
    FN_END = 1,
    FN_PLAY = 2,
    FN_STOP = 3,
    FN_STATUS = 4,
    FN_LOG = 0x7F,
    LOG_ENTRIES = 2048,
    MAX_SONGS = 255,
    SIGNATURE_OFFSET = 2,
    SIGNATURE_SIZE = 5,
    PSP_ENV_SEG = 0x2C,
    STANDARD_HANDLES = 5  // input, output, error, auxiliary, printer
};

static const char SIGNATURE[] = "GXDRV";

// The caller's registers as the entry stub captured them, and the results
// it hands back: AX BX CX DX ES, and the carry (bit 0 of `carry`). The
// stub reads and writes this record by offset: keep the order.
struct GxRegs {
    uint16_t ax, bx, cx, dx, ds, es, carry;
};

extern "C" {
GxRegs gx_regs;
uint16_t gx_log[LOG_ENTRIES];
uint16_t gx_log_count;
uint16_t gx_log_lost;

void gx_entry(void);
void gx_dispatch(void);
}

static uint16_t songs;
static uint16_t playing;

// The entry on interrupt 50h. It captures the registers into gx_regs (DS is
// the caller's until the switch: everything goes through CS), saves every
// register on the caller's stack, runs gx_dispatch on a private stack with
// DS = ES = SS = ours, puts everything back, loads the result registers and
// returns the carry through the flags image that IRET pops.
// clang-format off
asm(".pushsection .bss.gx_stack,\"aw\",@nobits\n"
    "  .balign 16\n"
    "gx_stack:\n"
    "  .skip 1024\n"
    "gx_stack_top:\n"
    "gx_caller_ss:\n"
    "  .skip 2\n"
    "gx_caller_esp:\n"
    "  .skip 4\n"
    ".popsection\n"
    ".pushsection .text.gx_entry,\"ax\",@progbits\n"
    "  .globl gx_entry\n"
    "gx_entry:\n"
    "  .byte 0xEB, 0x05\n"           // JMP SHORT over the signature
    "  .ascii \"GXDRV\"\n"
    "  movw  %ax, %cs:gx_regs+0\n"
    "  movw  %bx, %cs:gx_regs+2\n"
    "  movw  %cx, %cs:gx_regs+4\n"
    "  movw  %dx, %cs:gx_regs+6\n"
    "  movw  %ds, %cs:gx_regs+8\n"
    "  movw  %es, %cs:gx_regs+10\n"
    "  pushal\n"
    "  pushw %ds\n"
    "  pushw %es\n"
    "  pushw %fs\n"
    "  pushw %gs\n"
    "  movw  %ss, %cs:gx_caller_ss\n"
    "  movl  %esp, %cs:gx_caller_esp\n"
    "  movw  %cs, %ax\n"
    "  movw  %ax, %ss\n"
    "  movl  $gx_stack_top, %esp\n"
    "  movw  %ax, %ds\n"
    "  movw  %ax, %es\n"
    "  cld\n"
    "  calll gx_dispatch\n"
    "  movw  %cs:gx_caller_ss, %ss\n"
    "  movl  %cs:gx_caller_esp, %esp\n"
    "  popw  %gs\n"
    "  popw  %fs\n"
    "  popw  %es\n"
    "  popw  %ds\n"
    "  popal\n"
    "  movw  %cs:gx_regs+0, %ax\n"
    "  movw  %cs:gx_regs+2, %bx\n"
    "  movw  %cs:gx_regs+4, %cx\n"
    "  movw  %cs:gx_regs+6, %dx\n"
    "  movw  %cs:gx_regs+10, %es\n"
    "  pushw %bp\n"
    "  movw  %sp, %bp\n"              // BP, then IP, CS, flags of the INT
    "  andw  $0xFFFE, 6(%bp)\n"
    "  testw $1, %cs:gx_regs+12\n"
    "  jz    1f\n"
    "  orw   $1, 6(%bp)\n"
    "1:\n"
    "  popw  %bp\n"
    "  iretw\n"
    ".popsection\n");
// clang-format on

static void answer(bool ok) {
    gx_regs.ax = (uint16_t)((gx_regs.ax & 0xFF00) | (ok ? 1 : 0));
    gx_regs.carry = ok ? 0 : 1;
}

static bool is_blank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The songs of the GXP text at seg:off (see the top comment), or -1 when the
// text is refused.
static int16_t count_songs(uint16_t seg, uint16_t off) {
    static const char MAGIC[] = "GXP1";
    for (uint16_t i = 0; i < 4; ++i) {
        if (plat_peekb(seg, (uint16_t)(off + i)) != (uint8_t)MAGIC[i]) {
            return -1;
        }
    }
    uint16_t i = 4;
    while (plat_peekb(seg, (uint16_t)(off + i)) != '\n') {  // the rest of the first line
        if (++i == 0) {
            return -1;
        }
    }
    int16_t count = 0;
    bool content = false;
    bool line_start = true;
    bool comment = false;
    for (;;) {
        if (++i == 0) {
            return -1;  // 64 KiB without an END line
        }
        uint8_t c = plat_peekb(seg, (uint16_t)(off + i));
        if (c == 0 || c == 0x1A) {
            return -1;
        }
        if (c == '\n') {
            line_start = true;
            comment = false;
            continue;
        }
        if (comment || is_blank(c)) {
            continue;
        }
        if (line_start && c == 'E' && plat_peekb(seg, (uint16_t)(off + i + 1)) == 'N' &&
            plat_peekb(seg, (uint16_t)(off + i + 2)) == 'D') {
            break;
        }
        line_start = false;
        if (c == ';') {
            comment = true;
        } else if (c == '*') {
            if (content && count < MAX_SONGS) {
                ++count;
            }
            content = false;
        } else if (c != ',') {
            content = true;
        }
    }
    if (content && count < MAX_SONGS) {
        ++count;
    }
    return count;
}

extern "C" void gx_dispatch(void) {
    uint8_t fn = (uint8_t)(gx_regs.ax >> 8);
    if (fn == FN_LOG) {
        gx_regs.es = plat_program_segment();
        gx_regs.bx = (uint16_t)(uintptr_t)gx_log;
        gx_regs.cx = gx_log_count;
        gx_regs.dx = gx_log_lost;
        gx_regs.ax = 0;
        gx_regs.carry = 0;
        return;
    }
    if (gx_log_count < LOG_ENTRIES) {
        gx_log[gx_log_count++] = gx_regs.ax;
    } else {
        ++gx_log_lost;
    }

    switch (fn) {
        case FN_SET_DATA: {
            int16_t n = count_songs(gx_regs.ds, gx_regs.dx);
            songs = n < 0 ? 0 : (uint16_t)n;
            playing = 0;
            answer(n >= 0);
            break;
        }
        case FN_END:
            songs = 0;
            playing = 0;
            answer(true);
            break;
        case FN_PLAY: {
            uint8_t song = (uint8_t)gx_regs.ax;
            bool ok = song >= 1 && song <= songs;
            if (ok) {
                playing = 1;
            }
            answer(ok);
            break;
        }
        case FN_STOP:
            playing = 0;
            answer(true);
            break;
        case FN_STATUS:
            gx_regs.ax = playing;
            gx_regs.dx = (uint16_t)((gx_regs.dx & 0xFF00) | (songs & 0xFF));
            gx_regs.carry = 0;
            break;
        default:
            answer(false);
            break;
    }
}

static bool driver_resident(void) {
    SysRegs r = {};
    r.ax = 0x3500 | FM_VECTOR;  // the vector into ES:BX
    plat_int(0x21, &r);
    for (uint16_t i = 0; i < SIGNATURE_SIZE; ++i) {
        if (plat_peekb(r.es, (uint16_t)(r.bx + SIGNATURE_OFFSET + i)) != (uint8_t)SIGNATURE[i]) {
            return false;
        }
    }
    return true;
}

extern "C" int main(int, char**) {
    if (driver_resident()) {
        print("gxtest: a driver is resident already\n");
        return 1;
    }
    uint16_t seg = plat_program_segment();
    SysRegs r = {};
    r.ax = 0x2500 | FM_VECTOR;  // set the vector to DS:DX
    r.ds = seg;
    r.dx = (uint16_t)(uintptr_t)&gx_entry;
    plat_int(0x21, &r);

    // The environment block is not needed while resident.
    uint16_t env = plat_peekw(seg, PSP_ENV_SEG);
    if (env != 0) {
        r = SysRegs{};
        r.ax = 0x4900;
        r.es = env;
        plat_int(0x21, &r);
        plat_pokew(seg, PSP_ENV_SEG, 0);
    }

    // The whole image from the PSP to the top of the stack stays: the log and
    // the private stack are in BSS.
    uint16_t paras = (uint16_t)(((uintptr_t)__stack_top + 15) / 16);
    print("gxtest: resident at ");
    print_hex(seg, 4);
    print(":");
    print_hex((uint16_t)(uintptr_t)&gx_entry, 4);
    print_field_dec("paragraphs", paras);
    print("\n");
    // Staying resident closes no file: the standard handles are closed here,
    // so that a redirected output is complete when the shell takes it back.
    for (uint16_t handle = 0; handle < STANDARD_HANDLES; ++handle) {
        r = SysRegs{};
        r.ax = 0x3E00;
        r.bx = handle;
        plat_int(0x21, &r);
    }
    r = SysRegs{};
    r.ax = 0x3100;  // terminate and stay resident, exit code 0
    r.dx = paras;
    plat_int(0x21, &r);
    return 1;  // not reached
}
