#pragma once

#include <cstdint>

// A colour as the configuration files and the display code exchange it: red in the low byte,
// green in the second, blue in the third.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int red, int green, int blue)
{
    return static_cast<COLORREF>((red & 0xff) | ((green & 0xff) << 8) | ((blue & 0xff) << 16));
}

constexpr int redOf(COLORREF colour)
{
    return static_cast<int>(colour & 0xff);
}
constexpr int greenOf(COLORREF colour)
{
    return static_cast<int>((colour >> 8) & 0xff);
}
constexpr int blueOf(COLORREF colour)
{
    return static_cast<int>((colour >> 16) & 0xff);
}
