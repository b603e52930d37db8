// The DOS program: app_main with the command line's arguments, its result
// as the exit code.
#include "system/dos/dosrt.h"

int main(int argc, char** argv) {
    plat_exit(app_main(argc, argv));
}
