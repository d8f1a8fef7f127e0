# The TEOS-10 oracle of teos10_test: python3-gsw's values on a grid over the ocean's
# range and on random points in Argo's, one CSV row a point, each value as repr writes it
# (it reads back as the same double).
#   teos10_oracle.py OUT.csv
import itertools
import sys

import gsw
import numpy as np

SP = [0.0, 2.0, 5.0, 10.0, 20.0, 30.0, 33.0, 34.0, 34.5, 35.0, 36.0, 38.0, 40.0, 42.0]
T = [-2.0, -1.0, 0.0, 2.0, 4.0, 8.0, 12.0, 16.0, 20.0, 25.0, 30.0, 35.0, 40.0]
P = [0.0, 5.0, 50.0, 200.0, 500.0, 1000.0, 2000.0, 3000.0, 4500.0, 6000.0]

points = list(itertools.product(SP, T, P))
rng = np.random.default_rng(30)
argo = zip(rng.uniform(30, 38, 300), rng.uniform(-2, 32, 300), rng.uniform(0, 2000, 300))
points += [(float(s), float(t), float(p)) for s, t, p in argo]

sp, t, p = (np.array(column) for column in zip(*points))
sr = gsw.SR_from_SP(sp)
pt0 = gsw.pt0_from_t(sr, t, p)
ct = gsw.CT_from_pt(sr, pt0)
sigma0 = gsw.sigma0(sr, ct)
with open(sys.argv[1], "w") as out:
    out.write("sp,t,p,sr,pt0,ct,sigma0\n")
    for row in zip(sp, t, p, sr, pt0, ct, sigma0):
        out.write(",".join(repr(float(v)) for v in row) + "\n")
