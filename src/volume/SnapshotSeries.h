#pragma once
// Numbered FD model series (one FD 3D model file per strip along X, snap1.dat, snap2.dat, ...):
// "Append all files" loads one component of every strip into the volume side by side along X;
// "Extract 2D slice" cuts the YZ section at one X position of the series out of the strip that
// holds it and writes it, resampled to a square grid in depth, as the 2D FD model text file
// "FD2D_model.fd2".

#include "platform/Progress.h"
#include "volume/Outcome.h"
#include "volume/ReaderKit.h"
#include "volume/SeriesNames.h"

#include <cstdint>
#include <string>
#include <vector>

class CData3D;
namespace platform {
class OptionFlags;
}

// Reads the header of the FD 3D model file at path. Returns NX, or -1 when the file cannot be
// opened, ends inside the header or has negative extents (a message naming the file was shown).
// No volume is touched.
int ReadFDModelHeader(const std::string& path, FDModelHeader& header);

// A selected series in ascending file number. The files are opened under the selected paths, so
// zero-padded numbers and other extensions load what the user chose.
struct SeriesSelection {
    SeriesNumberList Numbers;
    std::vector<std::string> Paths; // Paths[k]: the first selected path with number Numbers.At(k)
    int SelectedCount = 0;          // paths selected, duplicates and names without number included
};

// The file-open dialog of both series commands (multiple selection).
constexpr const char* SeriesFilesFilter = "Snapshots files(*.*)";

// Splits every path, notes "%s %s %d" (file name, number text, number) for each, lists the
// numbers and ends with the note "Number of files = %d" (paths selected, duplicates included). A
// name without a usable number is noted and left out.
SeriesSelection CollectSeries(const std::vector<std::string>& paths, Outcome& said);

// Whether the FD 3D model at path can stand whole in a series: it opens, its header and thickness
// block are complete and the five components of NZ * NY * NX floats follow (the same length test
// ExtractSlice2D makes). Fails, naming the file, otherwise. The command line checks every member
// with it; the window's "Append all files" reads a short strip as before.
Outcome CheckSeriesMember(const std::string& path);

// Layer of every depth row of the 2D section: row r lies at depth (r + 0.5) * spacing and takes
// the first layer whose bottom (metres, ascending) is at or below that depth; rows deeper than the
// last bottom take the last layer. bottoms must not be empty.
std::vector<int> SliceRowLayers(const std::vector<float>& bottoms, int rows, float spacing);

// Largest width (NY) and depth rows of a 2D model.
constexpr int MaxSlice2DCells = 1701;

// Cuts the YZ section at X index column (0-based, within the file's NX) out of the FD 3D model at
// path and writes it as a 2D FD model to outputPath. The file carries the thickness flag word
// after its header; with thicknesses the layer bottoms are their running sums, otherwise
// multiples of StepZ. Rows = (int)(depthExtent / StepX + 0.5), the grid spacing is StepX.
// Bytes: the values read; the outcome fails, naming the file, when the file or the section is
// refused.
Outcome ExtractSlice2D(const std::string& path, int column, double p1Distance = 10000.0,
                       double p2Distance = 10000.0, double depthExtent = 20000.0,
                       const std::string& outputPath = "FD2D_model.fd2");

// What "Append all files" runs with: the files the dialog selected (any order), whether the first
// file goes after the volume's columns ("Append data?", asked only when the volume has columns)
// and the component ("Component selection").
struct AppendSeriesOptions {
    std::vector<std::string> Files;
    int Append = 1;
    int Component = 0; // 0 P-velocity, 1 S-velocity, 2 density, 3 Qp, 4 Qs
    // A batch run fails when the series stops early: part of a series is not the model asked
    // for. The window keeps the strips read and tells of the stop.
    bool WholeSeries = false;

    void Flags(platform::OptionFlags& flags);
};

// "Append all files": the series' notes (CollectSeries), then the model of every file in
// ascending number (fileCount = the number of files), each appended after the columns filled so
// far. Loading stops at the first file that adds nothing (refused), keeping the strips read
// before it, with the note "Loading the series stopped at ...". Always asks for a repaint;
// DataRangeValid is left as it is. Nothing to do when no file was read.
Outcome RunAppendSeries(CData3D& volume, const AppendSeriesOptions& options,
                        platform::Progress& progress);
// The loading part of it on a collected series (the window shows the series' notes before it
// asks its questions); options.Files is not looked at.
Outcome LoadSeries(CData3D& volume, const SeriesSelection& selection,
                   const AppendSeriesOptions& options, platform::Progress& progress);

// The widths of a selected series: the notes of CollectSeries, then each path as a note while its
// header is read. Fails when a header cannot be read or the series is wider than int addresses;
// nothing to do when no name carries a number.
struct SeriesSurvey {
    Outcome Said;
    SeriesSelection Selection;
    std::int64_t Columns = 0;
};
SeriesSurvey SurveySeries(const std::vector<std::string>& paths);
// The prompt of "Get integer" for a surveyed series.
std::string SlicePositionPrompt(const SeriesSurvey& survey);

// What "Extract 2D slice" runs with: the files the dialog selected, the X position typed into
// "Get integer" (a column of the whole series, from 0) and where the model goes.
struct Slice2DOptions {
    std::vector<std::string> Files;
    int X = 0;
    std::string Output; // empty: "FD2D_model.fd2" in the current directory, as the window writes

    void Flags(platform::OptionFlags& flags);
};

// "Extract 2D slice" on a surveyed series: the position is checked against the series' width,
// each path is noted again while the strip that holds it is sought, then ExtractSlice2D writes
// the model. The volume is not touched; no repaint.
Outcome CutSeriesSlice(const SeriesSurvey& survey, const Slice2DOptions& options,
                       platform::Progress& progress);
// The survey, then the cut, notes in that order.
Outcome RunExtract2DSlice(const Slice2DOptions& options, platform::Progress& progress);
