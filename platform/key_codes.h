// Windows virtual-key codes, as the form reports keys. As on Windows, the keypad's digit and
// decimal keys report the grey keys' codes while NumLock is off (8 Up, 2 Down, 4 Left, 6 Right,
// 9 Page Up, 3 Page Down, 7 Home, 1 End, 0 Insert, the decimal point Delete, 5 VK_CLEAR) and
// VK_NUMPAD0..9 / VK_DECIMAL while it is on.
#pragma once

#include <cstdint>

namespace platform {
constexpr std::uint16_t VK_BACK = 8;
constexpr std::uint16_t VK_TAB = 9;
constexpr std::uint16_t VK_CLEAR = 12;
constexpr std::uint16_t VK_RETURN = 13;
constexpr std::uint16_t VK_SHIFT = 16;
constexpr std::uint16_t VK_CONTROL = 17;
constexpr std::uint16_t VK_MENU = 18;
constexpr std::uint16_t VK_ESCAPE = 27;
constexpr std::uint16_t VK_SPACE = 32;
constexpr std::uint16_t VK_PRIOR = 33;
constexpr std::uint16_t VK_NEXT = 34;
constexpr std::uint16_t VK_END = 35;
constexpr std::uint16_t VK_HOME = 36;
constexpr std::uint16_t VK_LEFT = 37;
constexpr std::uint16_t VK_UP = 38;
constexpr std::uint16_t VK_RIGHT = 39;
constexpr std::uint16_t VK_DOWN = 40;
constexpr std::uint16_t VK_INSERT = 45;
constexpr std::uint16_t VK_DELETE = 46;
constexpr std::uint16_t VK_NUMPAD0 = 96; // VK_NUMPAD0 + n for the keypad's digit n
constexpr std::uint16_t VK_MULTIPLY = 106;
constexpr std::uint16_t VK_ADD = 107;
constexpr std::uint16_t VK_SUBTRACT = 109;
constexpr std::uint16_t VK_DECIMAL = 110;
constexpr std::uint16_t VK_DIVIDE = 111;
constexpr std::uint16_t VK_F1 = 112; // VK_F1 + n - 1 for Fn
constexpr std::uint16_t VK_F2 = 113;
constexpr std::uint16_t VK_F3 = 114;
constexpr std::uint16_t VK_F4 = 115;
constexpr std::uint16_t VK_F5 = 116;
constexpr std::uint16_t VK_F6 = 117;
constexpr std::uint16_t VK_F7 = 118;
constexpr std::uint16_t VK_F8 = 119;
constexpr std::uint16_t VK_F9 = 120;
constexpr std::uint16_t VK_F10 = 121;
constexpr std::uint16_t VK_F11 = 122;
constexpr std::uint16_t VK_F12 = 123;
} // namespace platform
