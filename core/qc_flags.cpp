/*
 * Converts the --qc text to a bit set of flag digits and back. parse_qc_flags collects the bits in
 * a local set and assigns it to the caller's only after the last flag is accepted. qc_flags_text
 * goes through the digits upwards, so "5,1" comes back as "1,5".
 */
#include "core/qc_flags.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::string_view FORM = "--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2";

// Appended piece by piece: GCC 12 takes a literal put before a string for an overlapping
// copy (-Wrestrict).
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

}  // namespace

std::string parse_qc_flags(std::string_view text, QcFlagSet& kept) {
    if (text == "good") {
        kept = ARGO_GOOD_FLAGS;
        return "";
    }
    if (text.empty()) return std::string(FORM);
    QcFlagSet set = 0;
    // The bound includes text.size() so that a trailing comma is refused: "1," sets start to 2,
    // which yields an empty flag. Without one, comma is the size itself and start passes it.
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view flag = text.substr(start, comma - start);
        if (flag.empty()) return joined({"a flag is missing between commas: ", FORM});
        if (flag.size() != 1 || flag[0] < '0' || flag[0] > '9')
            return joined({"'", flag, "' is no quality flag: ", FORM});
        const QcFlagSet bit = static_cast<QcFlagSet>(1u << (flag[0] - '0'));
        if ((set & bit) != 0) return joined({"flag ", flag, " is given twice in --qc"});
        set |= bit;
        start = comma + 1;
    }
    kept = set;
    return "";
}

std::string qc_flags_text(QcFlagSet kept) {
    std::string text;
    for (int digit = 0; digit <= 9; ++digit) {
        if ((kept >> digit & 1u) == 0) continue;
        if (!text.empty()) text += ',';
        text += static_cast<char>('0' + digit);
    }
    return text;
}
