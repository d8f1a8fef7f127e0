#pragma once
// The name a reader process puts in a failure comes from code the caller does not trust,
// and ends up on standard error and in the error box's details. Only names this program
// itself gives pass as they are.

#include <string>
#include <string_view>
#include <vector>

#include "argo/read_failure.h"

// Whether a failure of this cause from the real reader can carry `name`: empty, or for a
// stop a system call's name, for a sandbox that could not be set up one of its parts
// ("limits", "landlock", "seccomp"), else a name of the readers (is_reader_name).
bool is_known_failure_name(FailureCause cause, std::string_view name);

// `unknown "<name>"`, with each byte of the name outside printable ASCII, and each
// quote and backslash, written \xHH; cut with "..." to fit a failure's name field.
std::string unknown_name(std::string_view name);

// A failure as a reader sent it, its name kept if known or one of `asked` (names the
// caller itself sent the reader), else given as unknown_name.
void screen_reader_failure(ReadFailure& failure, const std::vector<std::string>& asked = {});
// The names a reader may give in a failure of the named variable `name`: it, its
// partners and their _FillValue.
void add_named_failure_names(std::vector<std::string>& names, const std::string& name);
