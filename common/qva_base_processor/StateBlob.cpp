/*
 * Checks XML text before JUCE parses it: strict UTF-8, no document type or entity declaration, and
 * a nesting depth counted by a byte scan that builds no tree. parse unwraps a blob's eight-byte
 * header and hands the text to parseText, which runs the cheap scans first and calls
 * juce::parseXML only when all pass. The helpers share no state, and each scan reads no further
 * than the byte count it is given.
 */
#include "StateBlob.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QVA::StateBlob
{
namespace
{
// How many bytes a UTF-8 sequence takes, judged from its lead byte, or 0 for a byte that cannot
// lead. c0 and c1 could only start overlong two-byte forms, and f5 and above lie beyond U+10FFFF,
// so c3 gives 2 and c0 gives 0.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

// The second byte of a multi-byte sequence has a narrower range for some leads: this excludes
// overlong forms (e0, f0), surrogates (ed) and code points above U+10FFFF (f4).
bool secondByteInRange(unsigned char lead, unsigned char second)
{
    switch (lead)
    {
    case 0xe0:
        return second >= 0xa0 && second <= 0xbf;
    case 0xed:
        return second >= 0x80 && second <= 0x9f;
    case 0xf0:
        return second >= 0x90 && second <= 0xbf;
    case 0xf4:
        return second >= 0x80 && second <= 0x8f;
    default:
        return isContinuation(second);
    }
}

bool containsText(const char* text, size_t numBytes, const char* needle)
{
    const auto needleLength = std::strlen(needle);
    for (size_t i = 0; i + needleLength <= numBytes; ++i)
        if (std::memcmp(text + i, needle, needleLength) == 0)
            return true;
    return false;
}
} // namespace

bool isValidUtf8(const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < numBytes;)
    {
        const auto length = sequenceLength(bytes[i]);
        // A lead byte too close to the end counts as truncation: with two bytes left, e2 (length
        // 3) fails.
        if (length == 0 || i + static_cast<size_t>(length) > numBytes)
            return false;
        // This refuses e0 80 80 because e0 needs a second byte from a0 upward, while e0 a0 80
        // passes.
        if (length > 1 && !secondByteInRange(bytes[i], bytes[i + 1]))
            return false;
        for (int k = 2; k < length; ++k)
            if (!isContinuation(bytes[i + static_cast<size_t>(k)]))
                return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

int elementDepth(const char* text, size_t numBytes)
{
    const auto startsWith = [&](size_t i, const char* token)
    {
        const auto length = std::strlen(token);
        return i + length <= numBytes && std::memcmp(text + i, token, length) == 0;
    };
    // Index just past the first occurrence of token at or after i, or numBytes when there is none.
    const auto pastNext = [&](size_t i, const char* token)
    {
        const auto length = std::strlen(token);
        for (; i + length <= numBytes; ++i)
            if (std::memcmp(text + i, token, length) == 0)
                return i + length;
        return numBytes;
    };

    // depth counts the elements open at this point, and deepest is what is returned. For
    // '<a><b/></a>' the count peaks at 2 while <b/> is read and ends at 0.
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < numBytes;)
    {
        if (text[i] != '<')
            ++i;
        else if (startsWith(i, "<!--"))
            i = pastNext(i + 4, "-->");
        else if (startsWith(i, "<![CDATA["))
            i = pastNext(i + 9, "]]>");
        else if (startsWith(i, "<?"))
            i = pastNext(i + 2, "?>");
        else if (startsWith(i, "<!"))
            i = pastNext(i + 2, ">");
        else if (startsWith(i, "</"))
        {
            --depth;
            i = pastNext(i + 2, ">");
        }
        else
        {
            // A start tag ends at the first '>' outside a quoted attribute value.
            auto j = i + 1;
            char quote = 0;
            for (; j < numBytes; ++j)
            {
                const auto c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            // Even an empty element is one level below its parent while it is read.
            deepest = std::max(deepest, depth + 1);
            // A tag with no '>' before the end, or one ending in '/>', still counts towards
            // deepest but opens no level.
            if (j < numBytes && text[j - 1] != '/')
                ++depth;
            i = j + 1;
        }
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parse(const void* data, int sizeInBytes)
{
    // Under 9 bytes there is no room for the 8-byte header and at least one byte of text.
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt(data) != magic)
        return {};

    const auto* bytes = static_cast<const char*>(data);
    const auto length = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return {};

    // A declared length beyond the blob is cut to what follows the header: with 20 bytes and a
    // length of 100, 12 bytes are read.
    const auto available = std::min(static_cast<size_t>(length), static_cast<size_t>(sizeInBytes - 8));
    const auto* text = bytes + 8;
    // strnlen stops at the first zero byte, so anything after one is not parsed.
    return parseText(text, strnlen(text, available));
}

std::unique_ptr<juce::XmlElement> parseText(const char* text, size_t numBytes)
{
    // The int bound keeps the cast for String::fromUTF8 in range, and the byte scans run before
    // any XML tree is built.
    if (text == nullptr || numBytes == 0 || numBytes > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !isValidUtf8(text, numBytes) || containsText(text, numBytes, "<!DOCTYPE") ||
        containsText(text, numBytes, "<!ENTITY") || elementDepth(text, numBytes) > maxElementDepth)
        return {};

    return juce::parseXML(juce::String::fromUTF8(text, static_cast<int>(numBytes)));
}
} // namespace QVA::StateBlob
