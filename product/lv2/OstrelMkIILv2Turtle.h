#pragma once

#include <string>
#include <string_view>

namespace OstrelMkIILv2
{
// A Turtle string literal in double quotes (STRING_LITERAL_QUOTE) that reads back as `utf8`: the
// quote, the backslash and the line ends, which such a literal cannot hold, are escaped, and so
// are tab, backspace and form feed (with their short escapes) and the other control characters
// (as \u escapes), so that no reader or editor of the file trips on them. Everything else, UTF-8
// included, is written as it is.
std::string turtleString(std::string_view utf8);
} // namespace OstrelMkIILv2
