#pragma once
// What the panes show and in which form a text is built.

#include <cstdint>

// The values are those the browse state has always held: a toggle swaps 1 and 2.
enum class ListMode : int32_t { Wmo = 1, Date = 2 };
enum class PlotMode : int32_t { Profiles = 1, TsDiagram = 2 };

// A pane page (cut to the pane, padded to a whole page) or a CSV file's lines.
enum class TextForm { Page, Csv };
