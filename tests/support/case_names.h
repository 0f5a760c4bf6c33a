#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace bornelle::testing {

// Names each case of a table after its `rule` field in test listings:
// INSTANTIATE_TEST_SUITE_P(Table, Suite, Values(...), RuleName()).
struct RuleName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.rule);
    }
};

// Prints a case as its rule in failure messages; bring it in with
// `using bornelle::testing::PrintTo;` in the namespace of the cases.
template <class Case>
requires requires(const Case& c)
{
    c.rule;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.rule;
}

} // namespace bornelle::testing
