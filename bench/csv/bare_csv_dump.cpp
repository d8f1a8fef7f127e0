// bare_csv_dump FILE OUT: the floor of `velmo-csv levels FILE all OUT`. One whole-variable
// read of JULD, PLATFORM_NUMBER, LATITUDE, LONGITUDE, PRES, TEMP and PSAL (float level
// variables only), then every level as "profile,%6.1f,%6.3f,%6.3f" and CR LF by snprintf.
// No checks, no fills, no temporary file: the least any such command can do.

#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Reports the failing step with the library's text for the status and returns false, so that main
// can chain its calls with || and stop at the first failure.
bool ok(int status, const char* what) {
    if (status == NC_NOERR) return true;
    std::fprintf(stderr, "bare_csv_dump: %s: %s\n", what, nc_strerror(status));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_csv_dump FILE OUT\n");
        return 2;
    }
    int ncid = 0, dim = 0;
    size_t n_prof = 0, n_levels = 0;
    // The chain relies on its order: each nc_inq_dimid sets dim for the nc_inq_dimlen right after
    // it.
    if (!ok(nc_open(argv[1], NC_NOWRITE, &ncid), "open") || !ok(nc_inq_dimid(ncid, "N_PROF", &dim), "N_PROF") ||
        !ok(nc_inq_dimlen(ncid, dim, &n_prof), "N_PROF") || !ok(nc_inq_dimid(ncid, "N_LEVELS", &dim), "N_LEVELS") ||
        !ok(nc_inq_dimlen(ncid, dim, &n_levels), "N_LEVELS"))
        return 1;
    const size_t n = n_prof * n_levels;
    std::vector<double> juld(n_prof);
    // Room for eight characters per profile: nc_get_var_text writes the whole variable, so the
    // file's strings must not be longer.
    std::vector<char> platform(n_prof * 8);
    std::vector<float> latitude(n_prof), longitude(n_prof);
    // The floats start uninitialised, since the whole-variable reads fill them and zeroing first
    // would add work to the floor being measured.
    auto pres = std::make_unique_for_overwrite<float[]>(n);
    auto temp = std::make_unique_for_overwrite<float[]>(n);
    auto psal = std::make_unique_for_overwrite<float[]>(n);
    int v = 0;
    if (!ok(nc_inq_varid(ncid, "JULD", &v), "JULD") || !ok(nc_get_var_double(ncid, v, juld.data()), "JULD") ||
        !ok(nc_inq_varid(ncid, "PLATFORM_NUMBER", &v), "PLATFORM_NUMBER") ||
        !ok(nc_get_var_text(ncid, v, platform.data()), "PLATFORM_NUMBER") ||
        !ok(nc_inq_varid(ncid, "LATITUDE", &v), "LATITUDE") ||
        !ok(nc_get_var_float(ncid, v, latitude.data()), "LATITUDE") ||
        !ok(nc_inq_varid(ncid, "LONGITUDE", &v), "LONGITUDE") ||
        !ok(nc_get_var_float(ncid, v, longitude.data()), "LONGITUDE") ||
        !ok(nc_inq_varid(ncid, "PRES", &v), "PRES") || !ok(nc_get_var_float(ncid, v, pres.get()), "PRES") ||
        !ok(nc_inq_varid(ncid, "TEMP", &v), "TEMP") || !ok(nc_get_var_float(ncid, v, temp.get()), "TEMP") ||
        !ok(nc_inq_varid(ncid, "PSAL", &v), "PSAL") || !ok(nc_get_var_float(ncid, v, psal.get()), "PSAL") ||
        !ok(nc_close(ncid), "close"))
        return 1;

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    for (size_t p = 0; p < n_prof; ++p) {
        for (size_t l = 0; l < n_levels; ++l) {
            // One line may take up to 256 bytes, so the buffer is written out once fewer are left,
            // which is when used passes 1048320 of its 1048576 bytes.
            if (used + 256 > buffer.size()) {
                std::fwrite(buffer.data(), 1, used, out);
                used = 0;
            }
            // With 500 levels, p = 2 and l = 3 give index 1003, printed as profile 3.
            const size_t i = p * n_levels + l;
            // The count snprintf returns leaves out the terminating null, so the next line
            // overwrites it.
            used += static_cast<size_t>(std::snprintf(buffer.data() + used, 256, "%zu,%6.1f,%6.3f,%6.3f\r\n", p + 1,
                                                      pres[i], temp[i], psal[i]));
        }
    }
    // Writes the lines left since the last flush.
    std::fwrite(buffer.data(), 1, used, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
