/*
 * Checks the viridis colour table against the copy in an installed matplotlib, then checks how a
 * position from 0 to 1 picks an entry and becomes a packed colour.
 */
#include "plot/viridis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/nc_fixture.h"

// The table is matplotlib's own: every entry as matplotlib publishes it.
TEST(Viridis, TableIsMatplotlibsPublishedOne) {
    if (std::system("/usr/bin/python3 -c 'import matplotlib._cm_listed' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import matplotlib (python3-matplotlib, scripts/setup.sh --test)";
    NcFixture folder;
    const std::string out = folder.path("viridis.txt");
    // The newline after the import is needed because Python does not accept a for statement after
    // a semicolon. repr prints enough digits to read back the same double, so the comparisons
    // below can be exact.
    const std::string command = "/usr/bin/python3 -c 'import matplotlib._cm_listed as m\n"
                                "for r, g, b in m._viridis_data: print(repr(r), repr(g), repr(b))' > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    FILE* in = std::fopen(out.c_str(), "r");
    ASSERT_NE(in, nullptr);
    int rows = 0;
    double r, g, b;
    while (std::fscanf(in, "%lf %lf %lf", &r, &g, &b) == 3) {
        // Stops before a longer list would index past the table; a shorter one is caught by the
        // count after the loop.
        ASSERT_LT(rows, VIRIDIS_SIZE);
        EXPECT_EQ(VIRIDIS[rows][0], r) << rows;
        EXPECT_EQ(VIRIDIS[rows][1], g) << rows;
        EXPECT_EQ(VIRIDIS[rows][2], b) << rows;
        ++rows;
    }
    std::fclose(in);
    EXPECT_EQ(rows, VIRIDIS_SIZE);
}

TEST(Viridis, ColourIsTheNearestEntryClamped) {
    struct Case {
        double t;
        // 0.5 falls on 127.5 and goes up to 128, while 10.4 goes down to 10.
        int entry;
    } cases[] = {{0.0, 0}, {1.0, 255}, {-3.0, 0}, {7.0, 255}, {0.5, 128}, {10.0 / 255.0, 10}, {10.4 / 255.0, 10}};
    for (const Case& c : cases) {
        const Rgb rgb = rgb_of(viridis(c.t));
        EXPECT_EQ(rgb.red, std::lround(VIRIDIS[c.entry][0] * 255)) << c.t;
        EXPECT_EQ(rgb.green, std::lround(VIRIDIS[c.entry][1] * 255)) << c.t;
        EXPECT_EQ(rgb.blue, std::lround(VIRIDIS[c.entry][2] * 255)) << c.t;
    }
    // Dark violet to yellow, as viridis runs.
    EXPECT_EQ(viridis(0.0), 0x540144u);  // 0xBBGGRR
    EXPECT_EQ(viridis(1.0), 0x25E7FDu);
}
