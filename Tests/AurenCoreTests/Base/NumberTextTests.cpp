#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {
namespace {

TEST(NumberText, SpellsDoublesTheOneWay) {
    const std::pair<double, const char*> cases[] = {
        {12.0, "12.0"},        {0.1, "0.1"},         {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},           {0.0001, "0.0001"},
        {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},  {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},       {123456.789, "123456.789"},
        {9007199254740991.0, "9007199254740991.0"},  {9007199254740992.0, "9.007199254740992e+15"},
        {0.0, "0.0"},          {-0.0, "-0.0"},       {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {1e300, "1e+300"},     {100.0, "100.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberText::describe(value), text) << text;
}

}  // namespace
}  // namespace auren
