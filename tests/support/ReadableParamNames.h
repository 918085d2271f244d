#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Names each case of a parameterised test after its printed value (the case type's PrintTo), so
// that test lists and failures say which case it is. A name may hold only letters, digits and
// underscores: a minus sign becomes "minus", a plus sign "plus", anything else one underscore.
struct ReadableParamName
{
    template <class Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        std::string name;
        for (const auto c : ::testing::PrintToString(info.param))
        {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (c == '-')
                name += "minus";
            else if (c == '+')
                name += "plus";
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name.empty() ? std::to_string(info.index) : name;
    }
};
