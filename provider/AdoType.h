#pragma once
// ADO data type codes of the columns the provider reports; the data layer maps them to field types.

namespace provider {

namespace ado {
inline constexpr int Integer = 3;
inline constexpr int Double = 5;
inline constexpr int Currency = 6;
inline constexpr int Date = 7;
inline constexpr int Boolean = 11;
inline constexpr int BigInt = 20;
inline constexpr int WideString = 202;     // text of at most 255 characters
inline constexpr int LongWideString = 203; // longer text
inline constexpr int LongBinary = 205;
} // namespace ado

// Text up to this many characters is reported as WideString, longer text as LongWideString.
inline constexpr int kShortTextLimit = 255;

} // namespace provider
