/* The tiny memory model: code, data, BSS and stack in the one 64 KiB segment
 * that starts with the PSP (CS = DS = ES = SS = PSP). Linked at offset 0100h
 * like a .COM program and written out by `objcopy -O binary` as an MZ
 * executable whose 32-byte header comes from this script:
 *   - no relocations;
 *   - CS:IP = FFF0:0100 and SS:SP = FFF0:__stack_top, relative to the load
 *     segment, which is PSP + 10h: that is PSP:0100 and PSP:__stack_top;
 *   - MINALLOC = MAXALLOC = the paragraphs that BSS and stack need beyond
 *     the file image, so DOS gives the program exactly what it uses and the
 *     rest of conventional memory stays free for DOS memory blocks.
 *
 * The stack size comes from the command line: --defsym=STACK_SIZE=0x1000.
 * (Not the "sym = DEFINED(sym) ? sym : default" idiom on the same name:
 * ld.lld then takes the symbol as defined and gives 0.)
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x1000;
__mz_hdr_size = 0x20;                   /* 2 paragraphs */

/* Every loaded section sits in the file at its offset in the segment, less
 * the PSP, plus the header. */
__file_delta = 0x100 - __mz_hdr_size;

SECTIONS
{
    /* ---- MZ header: file offset 0, not part of the loaded image ------- */
    .mzhdr 0 : AT(0)
    {
        SHORT(0x5A4D)                        /* 00 "MZ"                      */
        SHORT(__mz_file_size % 512)          /* 02 bytes in the last page    */
        SHORT((__mz_file_size + 511) / 512)  /* 04 pages of 512 bytes        */
        SHORT(0)                             /* 06 relocation count          */
        SHORT(__mz_hdr_size / 16)            /* 08 header paragraphs         */
        SHORT(__mz_extra_paras)              /* 0A MINALLOC                  */
        SHORT(__mz_extra_paras)              /* 0C MAXALLOC (= MINALLOC)     */
        SHORT(0xFFF0)                        /* 0E SS, load segment - 10h    */
        SHORT(__stack_top)                   /* 10 SP                        */
        SHORT(0)                             /* 12 checksum                  */
        SHORT(_start)                        /* 14 IP (0100h)                */
        SHORT(0xFFF0)                        /* 16 CS, load segment - 10h    */
        SHORT(0x1C)                          /* 18 relocation table offset   */
        SHORT(0)                             /* 1A overlay number            */
        LONG(0)                              /* 1C pad to 32 bytes           */
    }

    /* PSP fields as near data (the PSP is at offset 0 of our segment).
     * Symbols rather than casts of small integers to pointers. */
    __psp_env_seg = 0x2C;
    __psp_cmd_tail = 0x80;

    /* ---- the loaded image, from PSP:0100 ------------------------------ */
    .text 0x100 : AT(0x100 - __file_delta)
    {
        __image_start = .;
        KEEP(*(.text.entry))                 /* the start-up code at 0100h   */
        *(.text.unlikely .text.unlikely.*)
        *(.text.startup .text.startup.*)
        *(.text.hot .text.hot.*)
        *(.text .text.*)
    }

    .rodata ALIGN(4) : AT(ADDR(.rodata) - __file_delta)
    {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        __fini_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
        KEEP(*(.fini_array .dtors))
        __fini_array_end = .;
    }

    .data ALIGN(4) : AT(ADDR(.data) - __file_delta)
    {
        *(.data .data.*)
        . = ALIGN(2);
        __image_end = .;
    }

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }

    .stack (NOLOAD) : ALIGN(16)
    {
        __stack_bottom = .;
        . += __stack_size;
        __stack_top = .;
    }

    /DISCARD/ :
    {
        *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*)
        *(.llvm_addrsig) *(.interp) *(.dynamic)
        *(.dynsym) *(.dynstr) *(.hash) *(.gnu.hash) *(.got*) *(.plt*) *(.rel.*)
    }
}

__mz_image_size = __image_end - 0x100;
__mz_file_size = __mz_hdr_size + __mz_image_size;
/* DOS loads the image into whole paragraphs after the PSP and adds
 * MINALLOC paragraphs: together they must reach the top of the stack. */
__dos_block_paras = __stack_top / 16;
__mz_extra_paras = __dos_block_paras - (__image_end + 15) / 16;

ASSERT(_start == 0x100, "the start-up code must be at 0100h (section .text.entry)")
ASSERT(__stack_size >= 0x200, "stack too small")
ASSERT(__stack_size % 16 == 0, "stack size must be whole paragraphs")
ASSERT(__stack_top <= 0xFFF0, "tiny model: code, data, BSS and stack exceed 64 KiB")
ASSERT(__mz_extra_paras > 0, "MAXALLOC must not be 0 (0 means load high)")
