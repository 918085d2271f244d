// The description's string literals: each read back by a real Turtle reader (sordi, which prints
// what it read as N-Triples) must be the text that was written, whatever characters it holds.
#include "OstrelMkIILv2Turtle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using OstrelMkIILv2::turtleString;

// Each case pairs a text with the exact literal turtleString must write for it, named by `what` in
// failure messages.
struct LiteralCase
{
    const char* what;
    std::string text;
    std::string literal; // as written into the description
};

const LiteralCase literalCases[] = {
    {"plain text", "Peak Rec", R"("Peak Rec")"},
    {"empty", "", R"("")"},
    {"quotes and backslashes", R"(say "A\B" \)", R"("say \"A\\B\" \\")"},
    {"three quotes", R"(""")", R"("\"\"\"")"},
    {"line feed", "one\ntwo", R"("one\ntwo")"},
    {"carriage return and line end", "one\r\ntwo\r", R"("one\r\ntwo\r")"},
    {"tab, backspace, form feed", "a\tb\bc\fd", R"("a\tb\bc\fd")"},
    {"other control characters", std::string("x\x01y\x1fz\x7f", 6), R"("x\u0001y\u001Fz\u007F")"},
    {"UTF-8", "Ostrel \xE2\x80\x93 \xC2\xB5s \xF0\x9F\x8E\x9A",
     "\"Ostrel \xE2\x80\x93 \xC2\xB5s \xF0\x9F\x8E\x9A\""},
};

// Encodes one code point as UTF-8 in one to four bytes; for example 0xB5 is below 0x800, so it
// becomes 0xC0|(0xB5>>6) = 0xC2 followed by 0x80|(0xB5&0x3F) = 0xB5.
void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
        out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    else if (code < 0x10000)
        out += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    else
        out += {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
}

// The text of an N-Triples literal's body (between its quotes).
std::string unescapeNTriples(const std::string& body)
{
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        // A backslash that is the body's last character has nothing to escape, so it is kept as it
        // is.
        if (body[i] != '\\' || i + 1 == body.size())
        {
            text += body[i];
            continue;
        }
        const auto e = body[++i];
        if (e == 'u' || e == 'U')
        {
            const std::size_t digits = e == 'u' ? 4 : 8;
            appendUtf8(text, std::stoul(body.substr(i + 1, digits), nullptr, 16));
            i += digits;
            continue;
        }
        // The escape letter is looked up by position in `from` and replaced by the character at
        // the same position in `to`; an unknown escape becomes '?', so the text no longer matches
        // and the test fails.
        const std::string from = "tbnrf\"'\\", to = "\t\b\n\r\f\"'\\";
        const auto at = from.find(e);
        text += at != std::string::npos ? to[at] : '?';
    }
    return text;
}

struct ReadBack
{
    int status = -1;
    std::string triples;
    std::string errors;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sordi's reading of a Turtle document.
ReadBack readTurtle(const std::string& document)
{
    // Named after the test, as ctest may run the tests of this file at the same time.
    const auto stem = ::testing::TempDir() + "lv2_turtle_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto input = stem + ".ttl", errors = stem + ".err";
    std::ofstream(input, std::ios::binary) << document;
    const auto command =
        std::string(OSTREL_SORDI) + " -i turtle -o ntriples '" + input + "' 2>'" + errors + "'";
    ReadBack result;
    if (auto* pipe = popen(command.c_str(), "r"))
    {
        char chunk[256];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
            result.triples.append(chunk, n);
        const auto status = pclose(pipe);
        // The status stays -1 when popen fails or sordi does not exit normally, so the test's
        // check for 0 fails.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The error file is read even when popen failed; contents() then returns whatever the file
    // holds, or nothing if it was never written.
    result.errors = contents(errors);
    return result;
}

TEST(Lv2Turtle, StringLiteralsEscapeWhatTurtleRequiresAndReadBackAsTheText)
{
    for (const auto& c : literalCases)
    {
        const auto literal = turtleString(c.text);
        EXPECT_EQ(literal, c.literal) << c.what;

        const auto read = readTurtle("<urn:ostrel:s> <urn:ostrel:p> " + literal + " .\n");
        EXPECT_EQ(read.status, 0) << c.what << ": " << read.errors;
        // The subject and predicate are IRIs without quotes, and quotes inside the literal come
        // out escaped, so the first and last quote enclose the literal's body.
        const auto open = read.triples.find('"'), close = read.triples.rfind('"');
        if (open == std::string::npos || close <= open)
        {
            ADD_FAILURE() << c.what << ": no literal read back in \"" << read.triples << '"';
            continue;
        }
        EXPECT_EQ(unescapeNTriples(read.triples.substr(open + 1, close - open - 1)), c.text) << c.what;
    }
}

// The reader this test relies on refuses what an unescaped line end does to a literal.
TEST(Lv2Turtle, TheReaderRefusesALiteralWithARawLineEnd)
{
    // Both a bare line feed and a bare carriage return inside a quoted literal must make sordi
    // exit with a nonzero status.
    for (const auto* end : {"\n", "\r"})
        EXPECT_NE(readTurtle(std::string("<urn:ostrel:s> <urn:ostrel:p> \"one") + end + "two\" .\n").status,
                  0);
}
} // namespace
