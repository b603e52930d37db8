// What the model met that the machine does not have: a port, a service or
// code a vector leads to that the kind lacks, each as one English line. A
// correct run has none; every test on the model ends by looking.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host {

class Errors {
public:
    [[gnu::cold]] void add(std::string what) { list_.push_back(std::move(what)); }
    const std::vector<std::string>& list() const { return list_; }

private:
    std::vector<std::string> list_;
};

}  // namespace host
