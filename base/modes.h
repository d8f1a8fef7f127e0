#pragma once
// What the panes show and in which form a text is built.

#include <cstdint>

// Numbered from 1: a value outside the enumerators (0 among them) is no mode, and the
// builders of the panes and the plot draw nothing for it.
enum class ListMode : int32_t { Wmo = 1, Date = 2 };
enum class PlotMode : int32_t { Profiles = 1, TsDiagram = 2 };

// A pane page (cut to the pane, padded to a whole page) or a CSV file's lines.
enum class TextForm { Page, Csv };
