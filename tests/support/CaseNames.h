#pragma once

// How a parameterised GoogleTest case is named: in the test's name and in a failure's
// "where GetParam() = …", both by the behaviour the case states, never as the bytes of its
// struct. A case type has a `name` or a `behaviour`, or a caseName() of its own found beside it.
// A test file brings PrintTo in beside its case types (`using pricelist::test::PrintTo;`)
// and names its instantiations with CaseName.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace pricelist::test {

template<typename Case>
concept NamedByName = requires(const Case &c) { std::string_view(c.name); };
template<typename Case>
concept NamedByBehaviour = requires(const Case &c) { std::string_view(c.behaviour); };

template<typename Case>
    requires NamedByName<Case> || NamedByBehaviour<Case>
std::string caseName(const Case &c)
{
    if constexpr (NamedByName<Case>)
        return std::string(c.name);
    else
        return std::string(c.behaviour);
}

template<typename Case>
concept NamedCase = requires(const Case &c) {
    { caseName(c) } -> std::convertible_to<std::string>;
};

template<NamedCase Case>
void PrintTo(const Case &c, std::ostream *out)
{
    *out << caseName(c);
}

// The name generator of INSTANTIATE_TEST_SUITE_P.
struct CaseName
{
    template<NamedCase Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return caseName(info.param);
    }
};

} // namespace pricelist::test
