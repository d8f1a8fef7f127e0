// The TEOS-10 functions against python3-gsw, run in this test on a grid over the ocean's
// range (tests/teos10_oracle.py), and at the published check values of the GSW toolbox.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "seawater/teos10.h"
#include "tests/child_processes.h"

namespace fs = std::filesystem;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct OraclePoint {
    double sp, t, p, sr, pt0, ct, sigma0;
};

// gsw's values, written by the oracle script into a folder of this test's own.
std::vector<OraclePoint> gsw_oracle() {
    std::string pattern = (fs::temp_directory_path() / "teos10_test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    const fs::path folder = pattern;
    const std::string csv = (folder / "gsw.csv").string();
    const Finished run = run_child(Command{{"/usr/bin/python3", TEOS10_ORACLE, "grid", csv}}, (folder / "out").string(),
                                   (folder / "err").string(), 120);
    std::vector<OraclePoint> points;
    if (run.exit_code != 0) {
        ADD_FAILURE() << "the oracle needs /usr/bin/python3 with gsw (python3-gsw, scripts/setup.sh --test): "
                      << run.err;
    } else {
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            OraclePoint point{};
            if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &point.sp, &point.t, &point.p, &point.sr,
                            &point.pt0, &point.ct, &point.sigma0) != 7) {
                ADD_FAILURE() << "unreadable oracle row: " << line;
                break;
            }
            points.push_back(point);
        }
    }
    fs::remove_all(folder);
    return points;
}

struct Largest {
    const char* what;
    double tolerance;
    double difference = 0.0;
    std::string where = {};
    void take(double ours, double theirs, const OraclePoint& at) {
        const double d = std::fabs(ours - theirs);
        if (!(d <= difference)) {  // NaN on either side counts as the largest
            difference = std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
            std::ostringstream s;
            s << "SP " << at.sp << " t " << at.t << " p " << at.p << ": " << ours << " against " << theirs;
            where = s.str();
        }
    }
};

TEST(Teos10, EachFunctionEqualsGswOverTheOceansRange) {
    const std::vector<OraclePoint> points = gsw_oracle();
    ASSERT_GE(points.size(), 2000u);
    // Each function on gsw's own inputs, so that one's difference does not carry into the next.
    // gsw evaluates the same polynomials, so only the order of the sums differs: measured
    // 0, 6e-14, 3e-14 and 1.2e-12, asserted about a hundred times that.
    Largest sr{"SR_from_SP, g/kg", 1e-12}, pt0{"pt0_from_t, degC", 1e-11}, ct{"CT_from_pt, degC", 1e-11},
        sigma{"sigma0, kg/m3", 1e-10}, chained{"sigma0 from SP, t, p, kg/m3", 1e-10};
    for (const OraclePoint& point : points) {
        sr.take(sr_from_sp(point.sp), point.sr, point);
        pt0.take(pt0_from_t(point.sr, point.t, point.p), point.pt0, point);
        ct.take(ct_from_pt(point.sr, point.pt0), point.ct, point);
        sigma.take(sigma0(point.sr, point.ct), point.sigma0, point);
        chained.take(sigma0_from_sp_t_p(point.sp, point.t, point.p), point.sigma0, point);
    }
    for (const Largest* largest : {&sr, &pt0, &ct, &sigma, &chained}) {
        std::printf("%-28s largest difference from gsw %.3g (tolerance %.0e)\n", largest->what,
                    largest->difference, largest->tolerance);
        EXPECT_LE(largest->difference, largest->tolerance) << largest->what << " at " << largest->where;
    }
}

// The GSW toolbox's check values (gsw_cv_v3_0, as python3-gsw ships it in
// gsw/tests/gsw_cv_v3_0.npz): rows 21 and 45 of its first two casts and row 1 of the
// third, at the accuracy the toolbox's own check asks (its *_ca values, below 1e-9).
TEST(Teos10, PublishedCheckValues) {
    struct Check {
        double sp, t, p, sa, ct, pt_from_ct;  // inputs as the file gives them
        double sr, pt0, ct_from_pt, sigma0, rho;
    };
    const Check checks[] = {
        {34.532505000117716, 4.9176, 909.0, 34.70523685435276, 4.8418804148384185, 4.842769286438454,
         34.69534056083829, 4.842769286438453, 4.8418804148384185, 27.330990307290676, 1031.4980914996909},
        {34.5463600000422, 5.194999999999999, 909.0, 34.718723829149454, 5.117058424764436, 5.118223462580791,
         34.709260893025274, 5.118223462580791, 5.117058424764436, 27.309901623426413, 1031.4705445858467},
        {34.714921169561336, 1.5997999999999999, 6131.0, 34.893910542287834, 1.0146108664670916,
         1.0143937831023524, 34.87861690069919, 1.0143937831023524, 1.0146108664670916, 27.828130454958,
         1054.9119401072687},
        {34.72174774251743, 1.4157000000000002, 6131.0, 34.899839654962115, 0.8379942787774886,
         0.8376435495685007, 34.88547566387245, 0.8376435495685008, 0.8379942787774886, 27.844513775910173,
         1054.9568033260264},
        {6.568259000000002, 10.045999999999998, 0.0, 6.669904340924573, 10.502767735302228, 10.045999999999996,
         6.599231156153148, 10.045999999999998, 10.502767735302228, 4.881790157870228, 1004.8817901578702},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(testing::Message() << "SP " << c.sp << " t " << c.t << " p " << c.p);
        EXPECT_NEAR(sr_from_sp(c.sp), c.sr, 1.3e-10);
        EXPECT_NEAR(pt0_from_t(c.sa, c.t, c.p), c.pt0, 6.1e-10);
        EXPECT_NEAR(ct_from_pt(c.sa, c.pt_from_ct), c.ct_from_pt, 6.3e-10);
        EXPECT_NEAR(sigma0(c.sa, c.ct), c.sigma0, 3e-10);
        EXPECT_NEAR(rho(c.sa, c.ct, c.p), c.rho, 3e-10);
    }
}

TEST(Teos10, MissingOrUnsoundInputsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double value;
    };
    const Case cases[] = {
        {"SR of NaN", sr_from_sp(NaN)},
        {"SR of a negative SP", sr_from_sp(-0.5)},
        {"pt0 of NaN SA", pt0_from_t(NaN, 10, 100)},
        {"pt0 of NaN t", pt0_from_t(35, NaN, 100)},
        {"pt0 of NaN p", pt0_from_t(35, 10, NaN)},
        {"pt0 of infinite p", pt0_from_t(35, 10, inf)},
        {"pt0 of a negative SA", pt0_from_t(-1, 10, 100)},
        {"CT of NaN pt", ct_from_pt(35, NaN)},
        {"CT of infinite SA", ct_from_pt(inf, 10)},
        {"sigma0 of NaN CT", sigma0(35, NaN)},
        {"sigma0 of a negative SA", sigma0(-1, 10)},
        {"rho of NaN p", rho(35, 10, NaN)},
        {"theta of NaN SP", theta_from_sp_t_p(NaN, 10, 100)},
        {"sigma0 of NaN t", sigma0_from_sp_t_p(35, NaN, 100)},
        {"isopycnal of NaN", sp_from_sigma0_pt(NaN, 10)},
        {"isopycnal above SP 50", sp_from_sigma0_pt(60, 10)},
        {"isopycnal below fresh water", sp_from_sigma0_pt(-20, 10)},
    };
    for (const Case& c : cases) EXPECT_TRUE(std::isnan(c.value)) << c.what << " gave " << c.value;
}

// The isopycnals of the T-S diagram: the salinity found for a density gives that density
// back, across fresh to salt and cold to warm water.
TEST(Teos10, IsopycnalSalinityGivesItsDensityBack) {
    for (double sp : {0.0, 5.0, 31.8, 34.7, 37.0, 42.0})
        for (double pt : {-1.9, 0.0, 4.0, 15.0, 30.0}) {
            const double level = sigma0_from_sp_pt(sp, pt);
            const double found = sp_from_sigma0_pt(level, pt);
            EXPECT_NEAR(found, sp, 1e-9) << "sigma0 " << level << " at theta " << pt;
            EXPECT_NEAR(sigma0_from_sp_pt(found, pt), level, 1e-9);
        }
}

}  // namespace
