// The viewer's libnetcdf, loaded on first use: this program links the forwarders instead
// of the library, as the viewer does, and each case runs in a child process of its own,
// where no load has been tried yet.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "argo/probe.h"
#include "core/messages.h"
#include "ui/qt/netcdf_on_demand.h"

namespace {

bool maps_mention(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// A whole classic file with no dimensions, attributes or variables: magic, record count
// and three absent lists.
std::string empty_classic_file() {
    char name[] = "/tmp/velmo_on_demand_XXXXXX";
    const int fd = ::mkstemp(name);
    const char bytes[32] = {'C', 'D', 'F', 1};
    const bool written = fd >= 0 && ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    if (fd >= 0) ::close(fd);
    return written ? name : "";
}

// `scenario`'s text in a child process: "" when everything it checks holds.
std::string in_child(std::string (*scenario)(const std::string&), const std::string& argument) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string text = scenario(argument);
        const bool sent = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed: " + text;
    return text;
}

std::string loads_on_first_call(const std::string& file) {
    if (maps_mention("libnetcdf")) return "libnetcdf mapped before its first call";
    if (netcdf_loaded()) return "loaded before its first call";
    ReadFailure failure;
    if (probe_file(file, &failure) != 0) return "the probe failed: " + box_cause_of(failure);
    if (!netcdf_loaded() || !maps_mention("libnetcdf.so")) return "not loaded by the probe";
    return netcdf_load_failure();
}

// `library` in place of libnetcdf: the probe fails with the load's own cause, in the
// text the box shows.
std::string load_fails(const std::string& library) {
    if (load_netcdf(library.c_str())) return "loaded " + library;
    const std::string file = empty_classic_file();
    ReadFailure failure;
    const int result = probe_file(file, &failure);
    std::remove(file.c_str());
    if (result != 1 || failure.cause != FailureCause::LibraryError || failure.nc_status != NETCDF_NOT_LOADED)
        return "the probe did not fail on the library";
    if (maps_mention("libnetcdf")) return "libnetcdf mapped after all";
    // A reader's status keeps its number.
    const std::string reader_status = nc_strerror(NC_EHDFERR);
    if (reader_status.find("netCDF status -101 (libnetcdf could not be loaded: ") != 0)
        return "a reader's status shown as " + reader_status;
    return box_cause_of(failure) + "\n" + describe_failure(failure);
}

TEST(NetcdfOnDemand, NotLoadedBeforeItsFirstCallAndLoadedByIt) {
    const std::string file = empty_classic_file();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(in_child(loads_on_first_call, file), "");
    std::remove(file.c_str());
}

TEST(NetcdfOnDemand, ALibraryThatCannotBeLoadedGivesItsCauseToTheFailure) {
    const struct {
        std::string library;
        std::string cause;
    } cases[] = {
        {"/nonexistent/libnetcdf.so.19", "/nonexistent/libnetcdf.so.19: cannot open shared object file"},
        {"/dev/null", "/dev/null: file too short"},
        // A library, but not libnetcdf.
        {VELMO_NOT_NETCDF, std::string(VELMO_NOT_NETCDF) + " has no nc_open"},
    };
    for (const auto& c : cases) {
        const std::string text = in_child(load_fails, c.library);
        const size_t line = text.find('\n');
        ASSERT_NE(line, std::string::npos) << c.library << ": " << text;
        for (const std::string& shown : {text.substr(0, line), text.substr(line + 1)})
            EXPECT_NE(shown.find("libnetcdf could not be loaded: " + c.cause), std::string::npos)
                << c.library << ": " << shown;
    }
}

}  // namespace
