#include "OstrelMkIILv2Turtle.h"

#include <cstdio>

namespace OstrelMkIILv2
{
namespace
{
// The short escape (ECHAR) of a character, or 0 when it has none worth writing.
char shortEscape(char c)
{
    switch (c)
    {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    default:
        return 0;
    }
}

bool isControl(char c)
{
    // Casting to unsigned char keeps UTF-8 bytes above 0x7F, which are negative as a signed char,
    // from counting as controls.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}
} // namespace

std::string turtleString(std::string_view utf8)
{
    std::string literal;
    // The two extra bytes are for the quotes; escapes can still make the string grow.
    literal.reserve(utf8.size() + 2);
    literal += '"';
    for (const auto c : utf8)
    {
        if (const auto escape = shortEscape(c))
        {
            literal += '\\';
            literal += escape;
        }
        else if (isControl(c))
        {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            literal += code;
        }
        else
        {
            literal += c;
        }
    }
    literal += '"';
    return literal;
}
} // namespace OstrelMkIILv2
