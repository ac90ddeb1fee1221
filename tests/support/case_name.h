// Names table-test cases after their own name field, so that each case keeps
// a stable test name.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace morv::testing {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

}  // namespace morv::testing
