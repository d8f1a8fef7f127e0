#pragma once
// Saving the profile list and the selected profile as CSV files.

#include "ui/app.h"

// Each returns true when the flow reached its write step (whatever the write gave), false
// when the user declined the warning, the dialog gave no file, or (levels) nothing is
// selected; the caller repaints only after a write step.
bool save_profile_list(App& app);
bool save_profile_levels(App& app);
