// The next run's program arguments when a file is dropped on the window: the
// file in place of the file argument, the speed digits kept, the usage
// switches left out, and the file named by its shorter path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "front/display/display.h"

namespace {

using Args = std::vector<std::string>;

TEST(DroppedFile, takes_the_place_of_the_file_argument_and_the_usage_switches_go) {
    const std::string file = "/nowhere-near/new.gxp";
    struct Case {
        Args args;
        Args next;
    };
    const Case cases[] = {
        {{}, {file}},
        {{"old.bgm"}, {file}},
        {{"old.bgm", "4"}, {file, "4"}},
        {{"0"}, {file, "0"}},
        {{"3", "old.efs", "other.bgm"}, {"3", file, "other.bgm"}},
        {{"-?"}, {file}},
        {{"/?", "1"}, {file, "1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(front::with_dropped_file(c.args, file), c.next) << testing::PrintToString(c.args);
    }
}

TEST(DroppedFile, under_the_current_directory_is_named_from_it) {
    const std::string file = (std::filesystem::current_path() / "songs" / "new.bgm").string();
    EXPECT_EQ(front::with_dropped_file({"old.bgm"}, file), Args{"songs/new.bgm"});
}

}  // namespace
