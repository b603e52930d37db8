// The logic's global records, reset to what a freshly started program has.
#pragma once

namespace test {

void reset_logic_state();

}  // namespace test
