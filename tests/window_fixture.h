#pragma once
// A viewer browsing a small generated Argo file through scripted services, as the
// window tests start.

#include <string>

#include "tests/nc_fixture.h"
#include "tests/scripted_services.h"
#include "ui/app.h"

// An Argo file of these sizes with the fixture writer's default values.
inline ArgoContents argo_sizes(size_t n_prof, size_t n_levels) {
    ArgoContents contents;
    contents.n_prof = n_prof;
    contents.n_levels = n_levels;
    return contents;
}

struct WindowFixture {
    NcFixture files;
    ScriptedServices services;
    App app{services};
    std::string path;

    // Writes the file and runs the open sequence with OK in the confirmation; true when
    // the viewer is browsing. The records are cleared afterwards, the script is empty.
    bool open(const ArgoContents& contents = {});
};
