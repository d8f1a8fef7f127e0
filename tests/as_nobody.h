#pragma once
// Runs part of a test as uid and gid 65534 with no supplementary groups, the way CI (which
// runs as root) gets an ordinary user where permissions matter.

#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr uid_t NOBODY = 65534;

// Runs this test program again under `setpriv --reuid=65534 --regid=65534 --clear-groups`
// with the given arguments and extra "NAME=value" environment entries. The exit status,
// 128 + the signal that ended it, or -1 when it could not be started.
int run_self_as_nobody(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment = {});

// Runs the current test alone as uid 65534 and fails it unless it passes there.
void rerun_test_as_nobody();
