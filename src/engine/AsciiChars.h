#pragma once

// ASCII character classes of UTF-16 code units, for the scanners that
// decide the usual ASCII case themselves.
namespace AsciiChars {

constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// ASCII upper-case letters lowered; every other unit as it is.
constexpr char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace AsciiChars
