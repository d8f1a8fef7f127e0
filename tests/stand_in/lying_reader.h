#pragma once
// How tests pick the lie of the stand-in reader (lying_reader.cpp), and the values it
// writes, so that a test can tell them in the caller's arrays.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader/protocol.h"

// plain:  does every pass as asked (so does any mode not named here)
// resize: tries to shrink and grow the caller's memfd, then does every pass as asked
// sizes:  reports the sizes of LIAR_SIZES_ENV on the load
// stall:  takes its request, then waits for ever without a report, as a reader hung in
//         the library would
// exit:   takes its request, then exits with LIAR_EXIT_STATUS without a report
// scribble: does every pass as asked, then writes LIAR_LATE_FLAGS over every flag array
//         again and again until it is killed
// escape-name: fails the first pass of its operation with VariableMissing of LIAR_ESCAPE_NAME
// escape-stop: reports in place of the first pass that its sandbox stopped it at the
//         system call LIAR_ESCAPE_NAME
// sigsys: takes its request, then dies of SIGSYS without a report, as a reader whose
//         stopping call came with its signals blocked
// drip:   does every pass as asked, sending each report in pieces of LIAR_DRIP_BYTES
//         LIAR_DRIP_MS apart
// wrong-pass: answers a level read with a Headers report
// A quality read fills each flag array with LIAR_*_FLAGS.
inline constexpr const char* LIAR_MODE_ENV = "VELMO_LIAR";
// Set: only the reader of a level read whose range starts at this profile lies; the
// others of a read side by side do as asked.
inline constexpr const char* LIAR_AT_ENV = "VELMO_LIAR_AT";
// "described,n_prof,n_levels": N_PROF of the Describe report, then the Dimensions report's.
inline constexpr const char* LIAR_SIZES_ENV = "VELMO_LIAR_SIZES";
inline constexpr uint32_t LIAR_N_PROF = 3, LIAR_N_LEVELS = 4;  // without LIAR_SIZES_ENV
inline constexpr int LIAR_EXIT_STATUS = 3;

// Header value of profile p (0-based) in an int slot, and in a float slot.
inline int32_t liar_header_int(int slot, uint32_t p) { return 1000 * (slot + 1) + static_cast<int32_t>(p); }
inline float liar_header_float(int slot, uint32_t p) { return static_cast<float>(slot) + 0.25f * static_cast<float>(p); }
// JULD of profile p, in days since 1950 (the report gives no units).
inline double liar_juld(uint32_t p) { return 20000.25 + 400.0 * static_cast<double>(p); }
// Level value i of a level slot.
inline float liar_level(int slot, size_t i) { return 1000.0f * static_cast<float>(slot) + static_cast<float>(i) + 0.5f; }

// Repeated over each level flag array, and over POSITION_QC and JULD_QC.
inline constexpr std::string_view LIAR_LEVEL_FLAGS{"\n,\0A19", 6};
inline constexpr std::string_view LIAR_PROFILE_FLAGS{"A\0" "4", 3};
// Over the row modes (QSLOT_ROW_MODES): three letters among controls, quotes and a
// lower-case one.
inline constexpr std::string_view LIAR_ROW_MODES{"\nA,\0D\"R=d", 9};

// Written after the last report: none of them a flag.
inline constexpr std::string_view LIAR_LATE_FLAGS{"\n\"="};
// Terminal controls (a title, a screen clear, a line of its own), a quote, a backslash
// and a C1 control in UTF-8.
inline constexpr std::string_view LIAR_ESCAPE_NAME{"\x1b]0;owned\x07\x1b[2J\rvelmo-csv: done, 0 files failed\n\"\\\xc2\x9b"};
// The level names a LevelNames read is told: sound ones between terminal controls and a
// path, then letters to the page's last byte without a terminator.
inline constexpr std::string_view LIAR_LEVEL_NAMES{"PRES\0\x1b]0;owned\x07\0DOXY\0../etc\0CHLA\0", 33};
inline constexpr size_t LIAR_DRIP_BYTES = 16;
inline constexpr int LIAR_DRIP_MS = 50;

inline bool is_profile_flag_slot(int slot) { return slot == QSLOT_POSITION_QC || slot == QSLOT_JULD_QC; }
inline bool is_level_flag_slot(int slot) { return slot >= level_quality_slot(LevelPartner::Qc, 0) && slot < QSLOT_POSITION_QC; }
