/*
 * Lays out the map of a float's positions: sea, land, graticule, coastline, track, marks and
 * legend, all as drawing lists in a Figure. map_figure_extent comes first and fits the positions'
 * extent to the frame the chosen figure size leaves; layout_map then takes that extent and a
 * coast. Both get the frame from map_frame, so they must be given the same size options for the
 * shape to agree. Within layout_map one Projection places everything geographic, which keeps the
 * layers aligned.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "coast/graticule.h"
#include "coast/track.h"
#include "figure/axes_layout.h"
#include "figure/date_ticks.h"
#include "figure/figure_layout.h"
#include "text/encoding.h"
#include "text/texts.h"

namespace {

constexpr Colour SEA = colour_of(226, 238, 247);
constexpr Colour LAND = colour_of(232, 226, 208);
constexpr Colour COAST = colour_of(110, 110, 110);
constexpr Colour GRID = colour_of(170, 182, 194);
constexpr Colour TRACK = colour_of(31, 119, 180);
constexpr Colour LOOSE = colour_of(150, 150, 150);
constexpr Colour FIRST = colour_of(44, 160, 44);
constexpr Colour LAST = colour_of(214, 39, 40);
constexpr Colour SELECTED = colour_of(255, 127, 14);
constexpr uint32_t MAP_MOST_DOTS = 2000;

// The frame the map may fill, before it takes its own shape within it.
FigureArea map_frame(const Figure& figure, double font) {
    // The left margin has room for a latitude label of five characters with a gap on either side.
    const double left = 0.8 * font + text_width(5, font) + 0.8 * font;
    const double bottom = 0.4 * font + 1.4 * font + 1.0 * font + 1.6 * font;  // ticks, labels, the legend
    return {left, title_height(font) + 0.6 * font, figure.width - 1.6 * font, figure.height - bottom};
}

// Degrees of the extent onto the map's area.
struct Projection {
    GeoBox box;
    FigureArea area;
    // Linear in both directions. In a box from 140 to 150 degrees east, longitude 145 falls
    // halfway across the area. Latitude is measured up from the bottom because y grows downwards.
    FigurePoint at(LonLat p) const {
        return {area.left + (p.lon - box.west) / (box.east - box.west) * (area.right - area.left),
                area.bottom - (p.lat - box.south) / (box.north - box.south) * (area.bottom - area.top)};
    }
};

// The two title lines are joined by a newline even when the second is empty, as it is without
// times or without both track ends. The selected index must be valid whenever platform numbers are
// given.
std::string map_title(const FigureData& data, uint32_t selected, const Track& track) {
    std::string first;
    if (data.platform != nullptr && data.platform[selected] > 0)
        first = "WMO " + std::to_string(data.platform[selected]) + "  ";
    first += with_fields(FIGURE_MAP_TITLE, {std::to_string(data.n_prof)});
    std::string second;
    if (data.juld != nullptr && track.first && track.last)
        second = with_fields(FIGURE_DATE_SPAN,
                             {date_text(data.juld[track.first->profile]), date_text(data.juld[track.last->profile])});
    return first + "\n" + second;
}

// The black disc goes in first and is 1.2 wider in radius, so the coloured one over it leaves a
// dark rim.
void add_mark(Figure& figure, FigurePoint at, Colour colour, double radius) {
    figure.markers.push_back({at, AXIS_BLACK, radius + 1.2});
    figure.markers.push_back({at, colour, radius});
}

}  // namespace

std::optional<MapExtent> map_figure_extent(const FigureData& data, const FigureOptions& options) {
    if (data.latitude == nullptr || data.longitude == nullptr) return std::nullopt;
    // No extent comes back when there are no position arrays or map_extent finds none, so the
    // caller must test the result before layout_map.
    std::optional<MapExtent> extent = map_extent(data.longitude, data.latitude, data.n_prof);
    if (!extent) return std::nullopt;
    Figure sized;
    figure_size(options, sized.width, sized.height);
    const FigureArea frame = map_frame(sized, figure_font_size(sized.width, sized.height));
    return fit_to_frame(*extent, frame.right - frame.left, frame.bottom - frame.top);
}

Figure layout_map(const FigureData& data, uint32_t selected, const FigureOptions& options, const MapExtent& extent,
                  const Coast& coast) {
    Figure figure;
    figure_size(options, figure.width, figure.height);
    const double font = figure_font_size(figure.width, figure.height);
    const GeoBox& box = extent.box;
    // The map in its own shape, centred in the frame.
    const FigureArea frame = map_frame(figure, font);
    // aspect converts degrees of longitude into the height of degrees of latitude, and scale is
    // pixels per degree of latitude. A box of 20 by 10 degrees with aspect 0.8 is 16 by 10; in a
    // frame of 800 by 600 the scale is min(50, 60) = 50, so the map is 800 by 500 with 50 pixels
    // left free above and below.
    const double wide = (box.east - box.west) * extent.aspect, tall = box.north - box.south;
    const double scale = std::min((frame.right - frame.left) / wide, (frame.bottom - frame.top) / tall);
    const double x0 = (frame.left + frame.right - wide * scale) / 2, y0 = (frame.top + frame.bottom - tall * scale) / 2;
    figure.area = {x0, y0, x0 + wide * scale, y0 + tall * scale};
    const FigureArea& a = figure.area;
    const Projection project{box, a};

    const Track track = float_track(data.longitude, data.latitude, data.juld, data.n_prof, box.west, data.platform);
    add_title(figure, map_title(data, selected, track), font);
    figure.rects.push_back({a.left, a.top, a.right, a.bottom, SEA});
    for (const LandPolygon& land : coast.land) {
        // Odd levels are filled as land and even ones as sea, so a lake can lie within land. The
        // fills keep the order of coast.land, which must therefore list an enclosing ring before
        // those inside it.
        FigurePolygon polygon{{}, land.level % 2 == 1 ? LAND : SEA};
        polygon.points.reserve(land.ring.size());
        for (const LonLat& p : land.ring) polygon.points.push_back(project.at(p));
        figure.fills.push_back(std::move(polygon));
    }

    const Graticule grid = graticule(box);
    for (const Gridline& line : grid.longitudes) {
        const double x = project.at({line.degrees, box.south}).x;
        figure.data.push_back({{{x, a.top}, {x, a.bottom}}, GRID, 0.8, true});
        figure.frame.push_back({{{x, a.bottom}, {x, a.bottom + 0.4 * font}}, AXIS_BLACK, 1, false});
        figure.texts.push_back({line.label, {x, a.bottom + 0.55 * font}, font, AXIS_BLACK, 0.5, 0});
    }
    for (const Gridline& line : grid.latitudes) {
        const double y = project.at({box.west, line.degrees}).y;
        figure.data.push_back({{{a.left, y}, {a.right, y}}, GRID, 0.8, true});
        figure.frame.push_back({{{a.left - 0.4 * font, y}, {a.left, y}}, AXIS_BLACK, 1, false});
        figure.texts.push_back({line.label, {a.left - 0.7 * font, y}, font, AXIS_BLACK, 1.0, 0.5});
    }
    for (const std::vector<LonLat>& line : coast.lines) {
        FigurePath path{{}, COAST, 0.7, true};
        path.points.reserve(line.size());
        for (const LonLat& p : line) path.points.push_back(project.at(p));
        figure.data.push_back(std::move(path));
    }

    // A dot at each position while they stay apart; beyond MAP_MOST_DOTS they merge into
    // the line, which still bends at every one, and cost more than the rest of the map.
    const double dot = std::max(1.5, font / 6);
    // This test is on the number of profiles, not on the points that end up in the track.
    const bool dots = data.n_prof <= MAP_MOST_DOTS;
    for (const std::vector<TrackPoint>& piece : track.pieces) {
        FigurePath path{{}, TRACK, std::max(1.0, font / 10), true};
        for (const TrackPoint& p : piece) path.points.push_back(project.at(p.at));
        figure.data.push_back(std::move(path));
        // A point exactly on the west edge, or a full turn east of it, gets no dot, though the
        // line still runs through it.
        for (const TrackPoint& p : piece)
            if (dots && p.at.lon != box.west && p.at.lon != box.west + 360.0)
                figure.markers.push_back({project.at(p.at), TRACK, dot});
    }
    // Loose positions belong to no line, so they get their dot however many profiles there are.
    for (const TrackPoint& p : track.loose) figure.markers.push_back({project.at(p.at), LOOSE, dot});

    // The marks, and the legend beneath naming them.
    const double mark = std::max(3.0, font / 2.5);
    std::vector<std::pair<Colour, std::string>> legend;
    // The three marks share one radius and the selected one is added last, so where they coincide
    // it lies over the others. The legend still names each mark that was added.
    if (track.first) {
        add_mark(figure, project.at(track.first->at), FIRST, mark);
        // Profile indices start at 0 but are shown from 1.
        legend.push_back({FIRST, cp932_to_utf8(FIGURE_FIRST_PROFILE) + " " + std::to_string(track.first->profile + 1)});
    }
    if (track.last) {
        add_mark(figure, project.at(track.last->at), LAST, mark);
        legend.push_back({LAST, cp932_to_utf8(FIGURE_LAST_PROFILE) + " " + std::to_string(track.last->profile + 1)});
    }
    if (selected < data.n_prof && is_position(data.longitude[selected], data.latitude[selected])) {
        // Passing box.west puts the longitude on the same turn as the track, which matters when
        // the box crosses the 180 degree meridian.
        add_mark(figure, project.at({unwrap_longitude(data.longitude[selected], box.west), data.latitude[selected]}),
                 SELECTED, mark);
        legend.push_back({SELECTED, with_fields(FIGURE_SELECTED_PROFILE, {std::to_string(selected + 1)})});
    }
    // x is the centre of a legend square, so starting one half-width in lines the first square up
    // with the map's left edge.
    double x = a.left + mark;
    const double y = figure.height - 1.3 * font;
    for (const auto& [colour, text] : legend) {
        figure.rects.push_back({x - mark, y - mark, x + mark, y + mark, colour});
        figure.texts.push_back({text, {x + mark + 0.4 * font, y}, font, AXIS_BLACK, 0, 0.5});
        // Moves past the square, its gap, the text and a space before the next entry. text.size()
        // counts UTF-8 bytes, so the width of text outside ASCII is only an estimate.
        x += 2 * mark + 0.4 * font + text_width(text.size(), font) * 0.8 + 1.5 * font;
    }
    add_frame(figure);
    return figure;
}
