#pragma once
// libnetcdf in the viewer, loaded on its first call rather than at start. A file read by
// readers never calls it in this process, and libnetcdf with the libraries it brings costs
// about 8 ms of every start before main. netcdf_on_demand.cpp defines each library call the
// viewer makes, with netcdf.h's own declaration, as a call through a table of the library's
// functions filled on first use: the viewer's link then needs no libnetcdf at all.

#include <string>

// A call made once loading has failed returns this status, and nc_strerror then gives
// the load's failure for it, and for any other status (one a reader sent) its number
// beside that failure, so that the failure shown names its cause.
inline constexpr int NETCDF_NOT_LOADED = -128;  // NC_ENOTBUILT

// Loads libnetcdf from `path`, with RTLD_NOW | RTLD_LOCAL, unless a load was already tried;
// the outcome of the first try. The calls load VELMO_NETCDF_LIBRARY, the absolute path the
// viewer was built against; nothing in the environment changes it.
bool load_netcdf(const char* path);
// The same for VELMO_NETCDF_LIBRARY, as the calls load it.
bool load_netcdf();

// Whether libnetcdf is loaded in this process, and why it could not be ("" while no try
// failed).
bool netcdf_loaded();
std::string netcdf_load_failure();
