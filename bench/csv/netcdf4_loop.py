"""The baseline of the many-files row: what a user writes with netCDF4-python, one
process looping over the files, each into OUT_DIR/<stem>-levels.csv with the lines of
`velmo-csv levels FILE all` (profile,%6.1f,%6.3f,%6.3f and CR LF)."""
import os
import sys

from netCDF4 import Dataset


def main():
    out_dir, files = sys.argv[1], sys.argv[2:]
    for path in files:
        with Dataset(path) as ds:
            ds.set_auto_mask(False)  # fills stay 99999, as in the viewer's files
            for name in ("JULD", "PLATFORM_NUMBER", "LATITUDE", "LONGITUDE"):
                ds[name][:]
            pres, temp, psal = ds["PRES"][:], ds["TEMP"][:], ds["PSAL"][:]
        lines = []
        for p in range(pres.shape[0]):
            for level in range(pres.shape[1]):
                lines.append("%d,%6.1f,%6.3f,%6.3f\r\n" % (p + 1, pres[p, level], temp[p, level], psal[p, level]))
        stem = os.path.splitext(os.path.basename(path))[0]
        with open(os.path.join(out_dir, stem + "-levels.csv"), "w", newline="") as f:
            f.write("".join(lines))


if __name__ == "__main__":
    main()
