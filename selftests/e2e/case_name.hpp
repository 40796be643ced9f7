#pragma once

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Names a parameterised case after the `name` field of its parameter.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return param_info.param.name;
  }
};

}  // namespace e2e
