#pragma once
// The boxes' texts for the results of loading, and the one-line form of a failure that
// standard error gives. The texts themselves are in text/texts.h.

#include <string>

#include "core/dataset.h"

std::string too_many_profiles_text();  // names the limit 9999, never the file's size
std::string too_many_levels_text();    // names the limit 1999

// The box text for a load result other than Loaded; empty for Loaded.
std::string load_result_text(LoadResult result);

// One line for standard error, in UTF-8: "PATH: <box text> (<cause>)", without the
// parentheses when the cause is empty.
std::string failure_line(const std::string& path, const char* cp932_text, const std::string& cause);
// The cause of a failure as that line gives it; empty when none was recorded.
std::string cause_of(const ReadFailure& failure);

// The same causes for the error boxes' details: Japanese, from the texts, with the
// failure's fields (names, bytes, counts) put in, in UTF-8; empty when none was recorded.
std::string box_cause_of(const ReadFailure& failure);
// A system error (errno) for the details, in UTF-8; 0, an error not recorded, gives the
// text of an unknown cause.
std::string box_cause_of_errno(int err);
