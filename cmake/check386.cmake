# Fails when the code of a DOS image holds an instruction that a 386 lacks.
#   cmake -DOBJDUMP=<GNU objdump> -DELF=<linked image> -P check386.cmake
#
# clang -march=i386 still emits some 486 instructions (BSWAP for byte swaps,
# CMPXCHG and XADD for atomics), and a 386 has no FPU of its own. Only the
# executable sections are disassembled (as 16-bit code, which is how the
# processor runs them), so data never passes for an instruction.
if(NOT OBJDUMP OR NOT ELF)
    message(FATAL_ERROR "check386: OBJDUMP and ELF must be set")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn -M i8086 ${ELF}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
    message(FATAL_ERROR "check386: ${OBJDUMP} failed on ${ELF}: ${err}")
endif()

# Mnemonics that a 386 does not have: 486 (bswap, cmpxchg, xadd, invd,
# wbinvd, invlpg), Pentium and later (cpuid, rdtsc, rdmsr, wrmsr, rdpmc,
# cmpxchg8b, rsm, cmov*, sysenter, sysexit, popcnt, lzcnt, tzcnt, movbe),
# and every x87 instruction (f...), since a 386 may have no coprocessor.
set(not386 "bswap|cmpxchg[a-z0-9]*|xadd|invd|wbinvd|invlpg|cpuid|rdtscp?|rdmsr|wrmsr|rdpmc")
string(APPEND not386 "|rsm|cmov[a-z]+|sysenter|sysexit|popcnt|lzcnt|tzcnt|movbe|f[a-z0-9]+")
# A line of the listing: "  addr:<TAB>mnemonic operands".
string(REGEX MATCHALL " [0-9a-f]+:\t(${not386})[ \n]" found "${listing}")

set(bad "")
foreach(line IN LISTS found)
    string(REGEX REPLACE "^ ([0-9a-f]+):\t([a-z0-9]+).*" "\\2 at \\1" hit "${line}")
    # FS is a segment prefix standing alone, FWAIT the processor's WAIT.
    if(NOT hit MATCHES "^(fs|fwait) ")
        list(APPEND bad "${hit}")
    endif()
endforeach()
if(bad)
    list(JOIN bad ", " bad)
    message(FATAL_ERROR "check386: ${ELF} uses instructions a 386 lacks: ${bad}")
endif()
