# The TEOS-10 oracle of the tests, from python3-gsw.
#   teos10_oracle.py grid OUT.csv
#       sp,t,p,sr,pt0,ct,sigma0 on a grid over the ocean's range and on random points in
#       Argo's, each function on the values before it
#   teos10_oracle.py points IN.csv OUT.csv
#       theta,sigma0 for each row sp,t,p of IN.csv (no header), practical salinity with
#       Reference Salinity for Absolute Salinity
# Values are written as repr writes them: each reads back as the same double.
import itertools
import sys

import gsw
import numpy as np

SP = [0.0, 2.0, 5.0, 10.0, 20.0, 30.0, 33.0, 34.0, 34.5, 35.0, 36.0, 38.0, 40.0, 42.0]
T = [-2.0, -1.0, 0.0, 2.0, 4.0, 8.0, 12.0, 16.0, 20.0, 25.0, 30.0, 35.0, 40.0]
P = [0.0, 5.0, 50.0, 200.0, 500.0, 1000.0, 2000.0, 3000.0, 4500.0, 6000.0]


def write(path, header, columns):
    with open(path, "w") as out:
        out.write(header + "\n")
        for row in zip(*columns):
            out.write(",".join(repr(float(v)) for v in row) + "\n")


def grid(out):
    points = list(itertools.product(SP, T, P))
    rng = np.random.default_rng(30)
    argo = zip(rng.uniform(30, 38, 300), rng.uniform(-2, 32, 300), rng.uniform(0, 2000, 300))
    points += [(float(s), float(t), float(p)) for s, t, p in argo]
    sp, t, p = (np.array(column) for column in zip(*points))
    sr = gsw.SR_from_SP(sp)
    pt0 = gsw.pt0_from_t(sr, t, p)
    ct = gsw.CT_from_pt(sr, pt0)
    write(out, "sp,t,p,sr,pt0,ct,sigma0", (sp, t, p, sr, pt0, ct, gsw.sigma0(sr, ct)))


def points(source, out):
    sp, t, p = np.loadtxt(source, delimiter=",", ndmin=2).T
    sr = gsw.SR_from_SP(sp)
    theta = gsw.pt0_from_t(sr, t, p)
    write(out, "theta,sigma0", (theta, gsw.sigma0(sr, gsw.CT_from_pt(sr, theta))))


if sys.argv[1] == "grid":
    grid(sys.argv[2])
else:
    points(sys.argv[2], sys.argv[3])
