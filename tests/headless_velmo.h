#pragma once
// The built viewer run headless, for the tests of --figure: no display of any kind and a
// Qt platform that does not exist, so that a figure that needed Qt's platform would fail.
// For test programs built with VELMO_PROGRAM and MAKE_ARGO_SAMPLE defined.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/child_processes.h"
#include "tests/nc_fixture.h"

#ifdef VELMO_PROGRAM

inline Finished run_velmo(NcFixture& f, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {VELMO_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child(Command{argv, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=no-such-platform"}},
                     f.path("run.out"), f.path("run.err"), 120);
}

// The sample as run.sh makes it, smaller.
inline std::string make_sample(NcFixture& f) {
    const std::string path = f.path("sample.nc");
    const Finished made = run_child(Command{{MAKE_ARGO_SAMPLE, path, "--profiles", "12", "--levels", "40", "--full"}},
                                    f.path("make.out"), f.path("make.err"), 120);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return path;
}

#endif
