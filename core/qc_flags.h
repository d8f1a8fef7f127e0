#pragma once
// The quality flags that --qc=good or --qc=FLAGS keep, one set for the viewer and
// velmo-csv: bit d stands for the flag digit d of Argo's reference table 2.

#include <cstdint>
#include <string>
#include <string_view>

using QcFlagSet = uint16_t;  // bits 0 to 9; 0 means no --qc set, nothing hidden

// Argo's good flags: 1 good, 2 probably good, 5 changed, 8 estimated. Not 0 (no QC
// done), 3 and 4 (bad), 6 and 7 (unused), 9 (missing), nor a blank.
inline constexpr QcFlagSet ARGO_GOOD_FLAGS = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 8;

// Whether `flag` is a digit of `kept`; a blank or any other byte never is.
inline bool keeps_flag(QcFlagSet kept, char flag) {
    return flag >= '0' && flag <= '9' && (kept >> (flag - '0') & 1u) != 0;
}

// "good", or single digits 0 to 9 separated by commas, each once ("1", "1,2", "5,8").
// Empty on success, with the set in `kept`; otherwise what is wrong, for a usage message,
// and `kept` unchanged.
std::string parse_qc_flags(std::string_view text, QcFlagSet& kept);

// The digits of `kept` in order, separated by commas: "1,2,5,8".
std::string qc_flags_text(QcFlagSet kept);
