#!/usr/bin/python3
"""The baseline of the figure benchmark: a matplotlib (Agg) loop drawing each profile of
a file as velmo --figure profile draws it: temperature and salinity against pressure on
two x axes, pressure growing downward, ticks, axis labels and a two-line title, saved
as a PNG of the same size.

    matplotlib_profiles.py FILE OUT_FOLDER   -> prints the profiles drawn and the seconds
"""
import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402


def main():
    path, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    start = time.perf_counter()
    with netCDF4.Dataset(path) as nc:
        nc.set_auto_mask(True)
        pres = nc["PRES"][:].filled(np.nan)
        temp = nc["TEMP"][:].filled(np.nan)
        psal = nc["PSAL"][:].filled(np.nan)
        platform = [b"".join(row).decode().strip() for row in nc["PLATFORM_NUMBER"][:].filled(b" ")]
        cycle = nc["CYCLE_NUMBER"][:]
        juld = nc["JULD"][:]
        lat, lon = nc["LATITUDE"][:], nc["LONGITUDE"][:]
        mode = nc["DATA_MODE"][:].filled(b" ")
    count = pres.shape[0]
    digits = len(str(count))
    stem = os.path.splitext(os.path.basename(path))[0]
    for p in range(count):
        fig, ax_t = plt.subplots(figsize=(7.2, 9.0), dpi=100)
        ax_s = ax_t.twiny()
        ax_t.plot(temp[p], pres[p], color="tab:red")
        ax_s.plot(psal[p], pres[p], color="tab:blue")
        ax_t.invert_yaxis()
        ax_t.set_xlabel("TEMP (degC)", color="tab:red")
        ax_s.set_xlabel("PSAL (psu)", color="tab:blue")
        ax_t.set_ylabel("PRES (dbar)")
        fig.suptitle("WMO %s  cycle %s\n%.4f days  %.3f N  %.3f E  %s"
                     % (platform[p], cycle[p], juld[p], lat[p], lon[p], mode[p].decode()))
        fig.savefig(os.path.join(out, "%s-%0*d.png" % (stem, digits, p + 1)))
        plt.close(fig)
    print(count, time.perf_counter() - start)


if __name__ == "__main__":
    main()
