// The program run on the model: the argument vector built as DOS gives it,
// app_main called, and its exit caught.
#include "front/run.h"

#include "app/app.h"
#include "system/host/machine.h"

namespace front {

ArgVector::ArgVector(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        storage_.emplace_back(a.begin(), a.end());
        storage_.back().push_back('\0');
    }
    for (auto& s : storage_) {
        pointers_.push_back(s.data());
    }
    pointers_.push_back(nullptr);
}

int run_program(const std::vector<std::string>& args) {
    ArgVector argv(args);
    try {
        const int code = app_main(argv.argc(), argv.argv());
        host::machine().dos().end_program();  // as DOS does when main returns
        return code;
    } catch (const host::ProgramExit& e) {
        return e.code;
    }
}

}  // namespace front
