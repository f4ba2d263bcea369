#pragma once
// Coastlines and national borders from the binned shoreline files of the GSHHG database (Debian
// package gmt-gshhg-low): NetCDF files that cut every line at 10-degree bins and store each
// point as 16-bit offsets from its bin's south-west corner.

#include "plot/MapLines.h"

#include <string>

// The files Kalder reads: KALDER_SHORELINES (a folder) when set, else /usr/share/gmt-gshhg.
std::string ShorelinePath(bool borders);

// Appends the segments of levels 1..maxLevel (shorelines: 1 land, 2 lakes; borders: 1 national)
// to lines. False with error set when the file cannot be read or is not of this layout.
bool ReadBinnedShorelines(const std::string& path, int maxLevel, GeoLines& lines,
                          std::string& error);

// Coastlines (level 1) and national borders; error names what is missing. Read once and kept.
const GeoLines* CoastlinesAndBorders(std::string& error);
