#include "core/qc_flags.h"

#include <algorithm>

namespace {

constexpr std::string_view FORM = "--qc takes good or flags 0 to 9 separated by commas, such as --qc=1,2";

}  // namespace

std::string parse_qc_flags(std::string_view text, QcFlagSet& kept) {
    if (text == "good") {
        kept = ARGO_GOOD_FLAGS;
        return "";
    }
    if (text.empty()) return std::string(FORM);
    QcFlagSet set = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view flag = text.substr(start, comma - start);
        if (flag.empty()) return "a flag is missing between commas: " + std::string(FORM);
        if (flag.size() != 1 || flag[0] < '0' || flag[0] > '9')
            return "'" + std::string(flag) + "' is no quality flag: " + std::string(FORM);
        const QcFlagSet bit = static_cast<QcFlagSet>(1u << (flag[0] - '0'));
        if ((set & bit) != 0) return "flag " + std::string(flag) + " is given twice in --qc";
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
