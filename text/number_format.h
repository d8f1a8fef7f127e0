#pragma once
// The printf conversions the texts use, with the viewer's rules: ties to even on the
// exact binary value, the sign of the value before rounding, wider numbers written whole,
// at most 19 significant digits (later positions print 0), "nan" and "inf" in the field.
// A NaN or an infinity is written as glibc writes it: its sign bit gives "-", else the "+"
// flag gives "+", no decimals, padded to the width ("%+7.3f" of NaN is "   +nan").

#include <cstdint>
#include <string>

#include "variables/variables.h"

// "%0<width>d"
void append_zero_padded(std::string& out, int32_t value, int width);
// "%<width>d"
void append_space_padded(std::string& out, int32_t value, int width);
// "%+<width>.<decimals>f" when plus_sign, else "%<width>.<decimals>f"
void append_fixed(std::string& out, double value, int width, int decimals, bool plus_sign);
// "%02d/%02d/%02d" of the year's last two digits (the remainder, so -1 gives "-1"),
// the month and the day.
void append_short_date(std::string& out, int32_t year, int32_t month, int32_t day);
// The shortest text that reads back as the same float, or the same double.
void append_shortest(std::string& out, float value);
void append_shortest(std::string& out, double value);
// "%<width>.<n>g" with the most significant digits n (6 down to 1) whose text fits
// `width`; that of one digit when none does.
void append_fitted(std::string& out, double value, int width);
// A value in `format` (variables/variables.h): "%<width>.<decimals>f", or with decimals < 0
// the shortest text of the float in a CSV, the fitted one in the pane.
enum class FormatUse { Csv, Pane };
void append_formatted(std::string& out, float value, const NumberFormat& format, FormatUse use);
