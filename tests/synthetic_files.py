#!/usr/bin/python3
# Synthetic (S-) profile files written with netCDF4-python, a writer independent of the
# program, and the checks of velmo-csv's output against reads of those files by the
# Argo rule: a parameter's adjusted values where its PARAMETER_DATA_MODE in the profile
# is A or D, its raw values otherwise and where the profile does not name it.
#
#   synthetic_files.py write KIND FORMAT PATH   KIND: synthetic, both, neither
#   synthetic_files.py check-levels PATH CSV    velmo-csv levels PATH all --adjusted
#   synthetic_files.py check-modes PATH CSV     velmo-csv list PATH --columns=data_mode
import sys

import netCDF4
import numpy

N_PROF, N_LEVELS, N_PARAM = 4, 3, 4
SHOWN = ["PRES", "TEMP", "PSAL"]
# Each profile names its parameters in its own order; the third names no PSAL.
STATION_PARAMETERS = [
    ["PRES", "TEMP", "PSAL", "DOXY"],
    ["TEMP", "PRES", "DOXY", "PSAL"],
    ["PRES", "TEMP", "DOXY", ""],
    ["PRES", "PSAL", "TEMP", "DOXY"],
]
PARAMETER_DATA_MODE = ["RADA", "DDAA", "ADR ", "RRRR"]
DATA_MODE = "DRRD"  # of the file with both, against its per-parameter modes
FILL = 99999.0


def raw(name, p, level):
    base = {"PRES": 5.0 + 10.0 * level + 100.0 * p, "TEMP": 20.0 - p - 0.125 * level,
            "PSAL": 34.5 + 0.25 * p + 0.125 * level, "DOXY": 200.0 + level}
    return base[name]


def adjusted(name, p, level):
    return raw(name, p, level) + {"PRES": 0.5, "TEMP": 0.25, "PSAL": -0.125, "DOXY": 1.0}[name]


def text(values, width):
    return numpy.array([list(v.ljust(width)) for v in values], dtype="S1")


def write(kind, form, path):
    d = netCDF4.Dataset(path, "w", format="NETCDF3_CLASSIC" if form == "classic" else "NETCDF4")
    d.createDimension("N_PROF", N_PROF)
    d.createDimension("N_LEVELS", N_LEVELS)
    d.createDimension("N_PARAM", N_PARAM)
    d.createDimension("STRING16", 16)
    d.createDimension("STRING8", 8)
    juld = d.createVariable("JULD", "f8", ("N_PROF",))
    juld.units = "days since 1950-01-01 00:00:00 UTC"
    juld[:] = [20000.25 + 10 * p for p in range(N_PROF)]
    d.createVariable("PLATFORM_NUMBER", "S1", ("N_PROF", "STRING8"))[:] = text(
        [str(6900001 + p) for p in range(N_PROF)], 8)
    d.createVariable("LATITUDE", "f8", ("N_PROF",))[:] = [-30.0 + p for p in range(N_PROF)]
    d.createVariable("LONGITUDE", "f8", ("N_PROF",))[:] = [150.0 + p for p in range(N_PROF)]
    for name in SHOWN + ["DOXY"]:
        for suffix, values in (("", raw), ("_ADJUSTED", adjusted)):
            v = d.createVariable(name + suffix, "f4", ("N_PROF", "N_LEVELS"), fill_value=FILL)
            v[:] = [[values(name, p, level) for level in range(N_LEVELS)] for p in range(N_PROF)]
            flags = d.createVariable(name + suffix + "_QC", "S1", ("N_PROF", "N_LEVELS"))
            flags[:] = numpy.full((N_PROF, N_LEVELS), b"1", dtype="S1")
    d.createVariable("STATION_PARAMETERS", "S1", ("N_PROF", "N_PARAM", "STRING16"))[:] = numpy.array(
        [text(names, 16) for names in STATION_PARAMETERS])
    if kind in ("synthetic", "both"):
        d.createVariable("PARAMETER_DATA_MODE", "S1", ("N_PROF", "N_PARAM"))[:] = text(PARAMETER_DATA_MODE, N_PARAM)
    if kind == "both":
        d.createVariable("DATA_MODE", "S1", ("N_PROF",))[:] = numpy.array(list(DATA_MODE), dtype="S1")
    d.close()


# The Argo rule on the file as netCDF4-python reads it.
def modes_of(d):
    names = netCDF4.chartostring(d["STATION_PARAMETERS"][:])
    modes = d["PARAMETER_DATA_MODE"][:]
    result = []
    for p in range(d.dimensions["N_PROF"].size):
        of_profile = {}
        for i, name in enumerate(names[p]):
            name = str(name).strip()
            if name and name not in of_profile:
                of_profile[name] = modes[p, i].decode() if modes[p, i] else " "
        result.append({v: of_profile.get(v, " ") for v in SHOWN})
    return result


def check_levels(path, csv):
    d = netCDF4.Dataset(path)
    d.set_auto_mask(False)
    modes = modes_of(d)
    lines = open(csv, newline="").read().split("\r\n")
    assert lines[-1] == "", lines[-1]
    rows = [line.split(",") for line in lines[:-1]]
    assert len(rows) == N_PROF * N_LEVELS, rows
    for p in range(N_PROF):
        for level in range(N_LEVELS):
            row = rows[p * N_LEVELS + level]
            assert int(row[0]) == p + 1, row
            for column, name in enumerate(SHOWN, start=1):
                taken = "_ADJUSTED" if modes[p][name] in ("A", "D") else ""
                expected = float(d[name + taken][p, level])
                assert abs(float(row[column]) - expected) < 1e-3, (p, level, name, row, expected)


def check_modes(path, csv):
    d = netCDF4.Dataset(path)
    modes = modes_of(d)
    data_mode = d["DATA_MODE"][:] if "DATA_MODE" in d.variables else None
    lines = open(csv, newline="").read().split("\r\n")[:-1]
    assert len(lines) == N_PROF, lines
    for p, line in enumerate(lines):
        expected = data_mode[p].decode() if data_mode is not None else "".join(modes[p][v] for v in SHOWN)
        assert line.split(",")[-1] == expected, (p, line, expected)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "check-levels":
        check_levels(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "check-modes":
        check_modes(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + sys.argv[1])
