#pragma once
// Plain geographic types of the map: a position and a longitude/latitude box.

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
    bool operator==(const LonLat&) const = default;
};

// West to east with west < east and at most a whole turn between them, so a box may run
// past 180 (170 to 190 crosses the date line); south to north within -90 and 90.
struct GeoBox {
    double west = -180.0;
    double east = 180.0;
    double south = -90.0;
    double north = 90.0;
    bool operator==(const GeoBox&) const = default;
};
