/*
 * Appends numbers to a string in printf-like layouts, doing the common fixed-point case in integer
 * arithmetic. append_formatted picks fixed, shortest or fitted text from the format and the use.
 * append_fixed splits off the sign, then sends the magnitude down one of four paths: non-finite
 * text, exact scaling for moderate values, the 19-digit rule, or snprintf. Widths are minimums
 * throughout, so a long number pushes its column out instead of losing digits.
 */
#include "text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_DECIMALS = 30;
constexpr int SIGNIFICANT_DIGITS = 19;

// Exact in double up to 1e22.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
// Ends at 10^9, which is why the exact path takes at most 9 decimals.
constexpr uint64_t POW10_INT[] = {1ull,         10ull,         100ull,         1000ull,
                                  10000ull,     100000ull,     1000000ull,     10000000ull,
                                  100000000ull, 1000000000ull};

void append_padded(std::string& out, const char* body, size_t length, int width) {
    if (width > 0 && static_cast<size_t>(width) > length)
        out.append(static_cast<size_t>(width) - length, ' ');
    out.append(body, length);
}

// Decimal digits of `value` written backwards from `end`; returns the first digit.
char* write_digits_backwards(char* end, uint64_t value) {
    // Testing after the first digit makes zero come out as "0" and not as an empty text.
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

void append_integer(std::string& out, int32_t value, int width, char pad) {
    char buffer[16];
    char* end = buffer + sizeof buffer;
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int32_t, whose magnitude
    // 2147483648 does not fit the signed type.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* first = write_digits_backwards(end, magnitude);
    size_t digits = static_cast<size_t>(end - first);
    size_t length = digits + (negative ? 1 : 0);
    size_t fill = width > 0 && static_cast<size_t>(width) > length ? width - length : 0;
    // Zeros go between sign and digits, spaces before the sign: -5 in width 3 gives "-05" or "
    // -5".
    if (pad == '0') {
        if (negative) out.push_back('-');
        out.append(fill, '0');
    } else {
        out.append(fill, ' ');
        if (negative) out.push_back('-');
    }
    out.append(first, digits);
}

// A result of 0 means that no sign is written; callers test for it.
char sign_char(bool negative, bool plus_sign) { return negative ? '-' : plus_sign ? '+' : 0; }

// |value| * 10^decimals rounded to nearest, ties to even, computed exactly from the bits.
// Needs decimals <= 9 and the result below 10^18.
uint64_t scaled_round_half_even(double magnitude, int decimals) {
    // The double is taken apart as mantissa * 2^exponent. For 2.5 with no decimals the shift is
    // 51, the quotient 2 and the remainder exactly half, so the even 2 stays; 3.5 leaves quotient
    // 3, which is odd and goes up to 4.
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    // Subnormals and zero keep this exponent and have no implicit leading bit.
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= 1ull << 52;
        exponent = biased - 1075;
    }
    // 53 bits of mantissa times less than 2^30 stays below 2^83, so the product is exact in 128
    // bits.
    unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * POW10_INT[decimals];
    if (exponent >= 0) return static_cast<uint64_t>(scaled << exponent);
    int shift = -exponent;
    if (shift > 120) return 0;  // scaled < 2^83: far below one half
    uint64_t quotient = static_cast<uint64_t>(scaled >> shift);
    unsigned __int128 remainder = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1))) ++quotient;
    return quotient;
}

void append_fixed_exact(std::string& out, double magnitude, bool negative, int width, int decimals,
                        bool plus_sign) {
    char buffer[48];
    char* end = buffer + sizeof buffer;
    // Zeros are added in front until one digit stands before the decimals: 0.05 with 3 decimals
    // scales to 50, becomes "0050" and then "0.050".
    char* first = write_digits_backwards(end, scaled_round_half_even(magnitude, decimals));
    while (end - first < decimals + 1) *--first = '0';
    if (decimals > 0) {
        // Shift the integer digits one place left to open the decimal point.
        char* point = end - decimals;
        std::memmove(first - 1, first, static_cast<size_t>(point - first));
        --first;
        point[-1] = '.';
    }
    // The sign was taken before rounding, so -0.0004 with 3 decimals gives "-0.000".
    if (char sign = sign_char(negative, plus_sign)) *--first = sign;
    append_padded(out, first, static_cast<size_t>(end - first), width);
}

// glibc's own "%.Nf": exact and ties to even, but it writes every digit.
void append_fixed_glibc(std::string& out, double magnitude, bool negative, int width, int decimals,
                        bool plus_sign) {
    // Room for the 309 integer digits of the largest double, the point, 30 decimals and a sign;
    // the body starts one byte in so that the sign can go before it.
    char buffer[400];
    char* body = buffer + 1;
    int length = std::snprintf(body, sizeof buffer - 1, "%.*f", decimals, magnitude);
    if (length < 0) return;
    if (char sign = sign_char(negative, plus_sign)) {
        *--body = sign;
        ++length;
    }
    append_padded(out, body, static_cast<size_t>(length), width);
}

// Rounds the exact value half to even at the 19th significant digit and writes 0 in every
// later position. Returns false when the 19th digit lies beyond the last decimal, where
// the plain rounding at the last decimal applies instead.
bool append_fixed_19_digits(std::string& out, double magnitude, bool negative, int width,
                            int decimals, bool plus_sign) {
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.*e", SIGNIFICANT_DIGITS - 1, magnitude);
    char digits[SIGNIFICANT_DIGITS];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, SIGNIFICANT_DIGITS - 1);
    int top = std::atoi(scientific + SIGNIFICANT_DIGITS + 2);  // after "d.<18 digits>e"
    int last_significant = top - (SIGNIFICANT_DIGITS - 1);
    // For 123.45, top is 2 and the 19th digit stands at 10^-16, so with 10 decimals this returns
    // false.
    if (last_significant < -decimals) return false;

    char buffer[400];
    char* p = buffer;
    if (char sign = sign_char(negative, plus_sign)) *p++ = sign;
    // A position is a power of ten, 0 being the units. 2^70 = 1180591620717411303424 has top 21
    // and last_significant 3, so its last three digits print as 000.
    auto digit_at = [&](int position) {
        return position <= top && position >= last_significant ? digits[top - position] : '0';
    };
    // Starting no lower than position 0 gives values below one their leading "0".
    for (int position = top > 0 ? top : 0; position >= 0; --position) *p++ = digit_at(position);
    if (decimals > 0) *p++ = '.';
    for (int position = -1; position >= -decimals; --position) *p++ = digit_at(position);
    append_padded(out, buffer, static_cast<size_t>(p - buffer), width);
    return true;
}

}  // namespace

void append_zero_padded(std::string& out, int32_t value, int width) {
    append_integer(out, value, width, '0');
}

void append_space_padded(std::string& out, int32_t value, int width) {
    append_integer(out, value, width, ' ');
}

void append_fixed(std::string& out, double value, int width, int decimals, bool plus_sign) {
    // The limits keep the fixed buffers large enough and the table indexes from going negative.
    if (decimals < 0) decimals = 0;
    if (decimals > MAX_DECIMALS) decimals = MAX_DECIMALS;
    // signbit also sees the sign of -0.0 and of a NaN, which a comparison with zero would miss.
    bool negative = std::signbit(value);
    double magnitude = std::fabs(value);

    if (!std::isfinite(value)) {
        // Like glibc: the sign follows the sign bit and the "+" flag, no decimals.
        char buffer[4];
        char* p = buffer;
        if (char sign = sign_char(negative, plus_sign)) *p++ = sign;
        std::memcpy(p, std::isnan(value) ? "nan" : "inf", 3);
        append_padded(out, buffer, static_cast<size_t>(p + 3 - buffer), width);
        return;
    }
    // Below 10^(18 - decimals) at most 18 significant digits are written, so the 19-digit
    // rule cannot apply.
    if (decimals <= 9 && magnitude < POW10[18 - decimals]) {
        append_fixed_exact(out, magnitude, negative, width, decimals, plus_sign);
        return;
    }
    // With 9 decimals or fewer the magnitude is at least 10^(18 - decimals) here, so this
    // succeeds; the call below serves only 10 decimals and more.
    if (append_fixed_19_digits(out, magnitude, negative, width, decimals, plus_sign)) return;
    append_fixed_glibc(out, magnitude, negative, width, decimals, plus_sign);
}

void append_short_date(std::string& out, int32_t year, int32_t month, int32_t day) {
    append_zero_padded(out, year % 100, 2);
    out.push_back('/');
    append_zero_padded(out, month, 2);
    out.push_back('/');
    append_zero_padded(out, day, 2);
}

// Needs its own overload: widened to double, 0.1f would print as 0.10000000149011612 instead of
// 0.1. to_chars writes no terminator, so the returned pointer marks the end.
void append_shortest(std::string& out, float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

void append_shortest(std::string& out, double value) {
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

// Drops one significant digit at a time until the text fits: 1234.567 in width 6 gives "1234.57",
// too long, then "1234.6". In width 3, 123456 ends as "1e+05", written whole.
void append_fitted(std::string& out, double value, int width) {
    char text[40];
    int length = 0;
    for (int digits = 6; digits >= 1; --digits) {
        length = std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (length <= width) break;
    }
    append_padded(out, text, static_cast<size_t>(length), width);
}

void append_formatted(std::string& out, float value, const NumberFormat& format, FormatUse use) {
    // Negative decimals mean that no fixed count is set. The CSV branch ignores the width, so its
    // fields carry no padding.
    if (format.decimals >= 0)
        append_fixed(out, value, format.width, format.decimals, false);
    else if (use == FormatUse::Csv)
        append_shortest(out, value);
    else
        append_fitted(out, value, format.width);
}
