# The DOS build: warbloom.exe, and small DOS test programs, from the same
# configure as the host program.
#
# The DOS objects are built by the host's clang with -m16 (real-mode code for
# the 386), freestanding, in directories of their own whose flags are reset
# (warbloom_dos_directory), so nothing meant for the host, sanitizers
# included, reaches them. ld.lld links them with system/dos/tiny.ld into an
# ELF image, objcopy writes the MZ executable, and every link checks it:
# tools/mzcheck (header, size, memory footprint) and cmake/check386.cmake
# (no instruction a 386 lacks).
#
#   warbloom_exe                       target: ${CMAKE_BINARY_DIR}/warbloom.exe
#   ${WARBLOOM_DOS_DIR}                ${CMAKE_BINARY_DIR}/dos: warbloom.exe and
#                                      every DOS test program, and programs.txt
#                                      naming them, one a line
#   WARBLOOM_DOS_PROGRAMS              global property: the .exe paths there
#   warbloom_dos_program(...)          builds one more DOS program (below)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The DOS build needs clang and clang++ (clang -m16); "
                        "configure with the host preset or with -DWARBLOOM_DOS=OFF")
endif()

find_program(WARBLOOM_DOS_LD NAMES ld.lld ld.lld-14 REQUIRED)
find_program(WARBLOOM_DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 objcopy REQUIRED)
find_program(WARBLOOM_DOS_OBJDUMP NAMES objdump REQUIRED)  # GNU: check386 reads its listing

set(WARBLOOM_DOS_STACK_SIZE "0x1000" CACHE STRING "Main stack of warbloom.exe, bytes")
set(WARBLOOM_DOS_OPT "-Os" CACHE STRING "Optimisation of the DOS objects")

get_filename_component(WARBLOOM_DOS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(WARBLOOM_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(WARBLOOM_DOS_LINKER_SCRIPT ${WARBLOOM_DOS_ROOT}/system/dos/tiny.ld)

# Real mode, 386, tiny model. Only the compiler's own <stdint.h> and
# <stddef.h> are found; no C or C++ library headers.
set(WARBLOOM_DOS_CXX_FLAGS
    -m16 -march=i386
    -ffreestanding -nostdinc++ -nostdlibinc
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none
    -fno-delete-null-pointer-checks -fomit-frame-pointer
    -ffunction-sections -fdata-sections
    -mstack-alignment=4
    ${WARBLOOM_DOS_OPT}
    ${WARBLOOM_WARNINGS})
set(WARBLOOM_DOS_ASM_FLAGS -m16 -nostdlibinc $<$<BOOL:${WARBLOOM_WERROR}>:-Werror>)

# The host tool that checks each executable.
add_executable(mzcheck ${WARBLOOM_DOS_ROOT}/tools/mzcheck.cpp)
target_compile_options(mzcheck PRIVATE ${WARBLOOM_WARNINGS})

# Call at the top of a directory that defines DOS targets: the host's
# directory-wide flags are cleared there (the value at the end of the
# directory is what its targets get).
macro(warbloom_dos_directory)
    foreach(lang CXX C ASM)
        set(CMAKE_${lang}_FLAGS "")
        foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
            set(CMAKE_${lang}_FLAGS_${config} "")
        endforeach()
    endforeach()
    set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
    set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
    set_property(DIRECTORY PROPERTY COMPILE_DEFINITIONS "")
    set_property(DIRECTORY PROPERTY LINK_OPTIONS "")
endmacro()

# warbloom_dos_add_objects(<target> <sources>...)
# An object library compiled for DOS.
function(warbloom_dos_add_objects target)
    add_library(${target} OBJECT ${ARGN})
    target_include_directories(${target} PRIVATE ${WARBLOOM_DOS_ROOT})
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${WARBLOOM_DOS_CXX_FLAGS}>
        $<$<COMPILE_LANGUAGE:ASM>:${WARBLOOM_DOS_ASM_FLAGS}>)
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
        POSITION_INDEPENDENT_CODE OFF)
endfunction()

# warbloom_dos_program(<name> SOURCES <src>... [LOGIC] [TARGET <target>]
#                      [OUTPUT <path>] [STACK <bytes>])
# Links <src> with the DOS run-time and primitives of system/dos/ (and, with
# LOGIC, the program's logic: unused parts fall away at link time) into
# <name>.exe in ${WARBLOOM_DOS_DIR}. The sources define extern "C" int main.
# TARGET names the target (default dos_<name>, built by ALL); OUTPUT puts the
# executable there as well; STACK overrides the main stack size.
function(warbloom_dos_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "LOGIC" "TARGET;OUTPUT;STACK" "SOURCES")
    if(NOT arg_TARGET)
        set(arg_TARGET dos_${name})
    endif()
    if(NOT arg_STACK)
        set(arg_STACK ${WARBLOOM_DOS_STACK_SIZE})
    endif()
    set(exe ${WARBLOOM_DOS_DIR}/${name}.exe)
    set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)

    warbloom_dos_add_objects(${arg_TARGET}_objects ${arg_SOURCES})
    set(object_libraries ${arg_TARGET}_objects warbloom_dos_runtime)
    if(arg_LOGIC)
        list(APPEND object_libraries warbloom_dos_logic)
    endif()
    set(objects)
    foreach(library IN LISTS object_libraries)
        list(APPEND objects $<TARGET_OBJECTS:${library}>)
    endforeach()

    set(outputs ${exe})
    set(copy_command "")
    if(arg_OUTPUT)
        list(APPEND outputs ${arg_OUTPUT})
        set(copy_command COMMAND ${CMAKE_COMMAND} -E copy ${exe} ${arg_OUTPUT})
    endif()
    add_custom_command(
        OUTPUT ${outputs} ${elf}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${WARBLOOM_DOS_DIR}
        COMMAND ${WARBLOOM_DOS_LD} -m elf_i386 -T ${WARBLOOM_DOS_LINKER_SCRIPT}
                --gc-sections -nostdlib -static --build-id=none
                --defsym=STACK_SIZE=${arg_STACK} -Map=${map} -o ${elf} ${objects}
        COMMAND ${WARBLOOM_DOS_OBJCOPY} -O binary ${elf} ${exe}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${WARBLOOM_DOS_OBJDUMP} -DELF=${elf}
                -P ${WARBLOOM_DOS_ROOT}/cmake/check386.cmake
        COMMAND mzcheck ${exe}
        ${copy_command}
        DEPENDS ${objects} ${WARBLOOM_DOS_LINKER_SCRIPT} mzcheck
                ${WARBLOOM_DOS_ROOT}/cmake/check386.cmake
        COMMENT "Linking DOS program ${name}.exe"
        COMMAND_EXPAND_LISTS
        VERBATIM)
    add_custom_target(${arg_TARGET} ALL DEPENDS ${outputs})
    # The object files are the link's inputs; the libraries that compile them
    # are built first whatever the generator (Unix Makefiles knows no rule
    # for an object file of another target).
    add_dependencies(${arg_TARGET} ${object_libraries})
    set_property(GLOBAL APPEND PROPERTY WARBLOOM_DOS_PROGRAMS ${exe})
endfunction()

# programs.txt in ${WARBLOOM_DOS_DIR}: the executables there, one a line,
# written when the whole project has been read.
function(warbloom_dos_write_manifest)
    get_property(programs GLOBAL PROPERTY WARBLOOM_DOS_PROGRAMS)
    set(text "")
    foreach(exe IN LISTS programs)
        get_filename_component(file ${exe} NAME)
        string(APPEND text "${file}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${WARBLOOM_DOS_DIR}/programs.txt CONTENT "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL warbloom_dos_write_manifest)

add_subdirectory(${WARBLOOM_DOS_ROOT}/system/dos ${CMAKE_BINARY_DIR}/system/dos)
