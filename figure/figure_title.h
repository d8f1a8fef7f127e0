#pragma once
// The words of a figure: its title and its axes' labels, in UTF-8 for Pango. The
// Japanese words come from text/texts.h, which holds them in CP932, so this is the
// second place, beside the Qt services, where the code page is converted.

#include <cstdint>
#include <string>

#include "figure/figure_data.h"

// Two lines: "WMO <platform>  サイクル <cycle>  <direction>", then "<date> <time> UTC
// <latitude> <longitude>  <data mode>"; a field the file does not give is left out.
std::string figure_title(const FigureData& data, uint32_t profile);

// The axis label of a variable: its Japanese name where it has one (圧力, 水温, 塩分,
// ポテンシャル水温 for THETA), else its name in the file, then its units in brackets.
std::string variable_label(const std::string& variable);

// Argo's units as a reader expects them: dbar and ℃; other units as the table gives them.
std::string units_shown(const char* units);
