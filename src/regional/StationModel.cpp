// Elastic column to layered model: with lambda and mu the Lame parameters and rho the density
// (GPa and g/cm^3 give km/s), Vp = sqrt((lambda + 2 mu) / rho), Vs = sqrt(mu / rho); the quality
// factor Q serves as both Qp and Qs, and the damping written beside it is 1 / (2 Qs).

#include "regional/StationModel.h"

#include "platform/BinaryFile.h"
#include "platform/OptionFlags.h"
#include "platform/TextFile.h"
#include "regional/PlaneRectangular.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Longest station-list line examined, in bytes; a longer line is not a station.
constexpr std::size_t MaxLineLength = 4096;

// Reads one line without its end; false at end of file. A line longer than MaxLineLength is
// consumed whole and reported through tooLong.
bool ReadLine(std::FILE* file, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c = std::fgetc(file);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        if (line.size() < MaxLineLength)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
        c = std::fgetc(file);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::vector<std::string> SplitWhite(const std::string& line)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Whole-token number parsing that does not depend on the C locale and reports overflow.
template <typename T> bool ParseNumber(const std::string& token, T& value)
{
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end;
}

// Why a name cannot become "<name>.dat" in the output folder; empty when it can.
std::string NameProblem(const std::string& name)
{
    if (name.size() > MaxStationNameLength)
        return platform::Format("the station name is longer than %zu characters",
                                MaxStationNameLength);
    if (name == "." || name == "..")
        return "the station name \"" + name + "\" cannot be a file name";
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the station name \"" + name + "\" cannot be a file name";
    return {};
}

int ClampToInt(double v)
{
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}

} // namespace

StationList ReadStationFile(const std::string& path)
{
    StationList list;
    platform::TextFile file;
    if (!file.Open(path)) {
        list.OpenError = std::strerror(errno);
        return list;
    }
    list.Opened = true;
    std::string line;
    bool tooLong = false;
    int lineNumber = 0;
    auto stop = [&](const std::string& why) {
        list.StopLine = lineNumber;
        list.StopReason = why;
        list.Note = platform::Format("Line %d of the station file \"%s\": %s. The %zu stations "
                                     "before it are used.",
                                     lineNumber, path.c_str(), why.c_str(), list.Stations.size());
    };
    while (ReadLine(file.Stream(), line, tooLong)) {
        ++lineNumber;
        const std::vector<std::string> tokens = SplitWhite(line);
        if (tokens.empty() && !tooLong)
            continue;
        if (static_cast<int>(list.Stations.size()) >= MaxStations) {
            list.StopLine = lineNumber;
            list.StopReason = platform::Format("more than %d stations", MaxStations);
            list.Note = platform::Format("The station file \"%s\" lists more than %d stations; "
                                         "only the first %d are used.",
                                         path.c_str(), MaxStations, MaxStations);
            break;
        }
        int number = 0;
        float y = 0, x = 0; // read as float32, as the list's format gives them
        if (tooLong || tokens.size() < 4 || !ParseNumber(tokens[0], number) ||
            !ParseNumber(tokens[2], y) || !ParseNumber(tokens[3], x) || !std::isfinite(y) ||
            !std::isfinite(x)) {
            stop("not a station (number, name, Y, X)");
            break;
        }
        const std::string problem = NameProblem(tokens[1]);
        if (!problem.empty()) {
            stop(problem);
            break;
        }
        list.Stations.push_back({tokens[1], x, y});
    }
    return list;
}

void CFiniteDifferenceModel::SetupDepthZones()
{
    NZ = 0;
    for (int z = 0; z < ZoneSlots; ++z)
        NZ += ZoneCount[z] > 0 ? ZoneCount[z] : 0;
    Thickness.clear();
    Depth.clear();
    float bottom = 0; // metres, running sum in float32
    for (int z = 0; z < ZoneSlots; ++z)
        for (int n = 0; n < ZoneCount[z]; ++n) {
            Thickness.push_back(ZoneThickness[z]);
            bottom += ZoneThickness[z];
            Depth.push_back(bottom);
        }
}

void CFiniteDifferenceModel::FindNode(const CStation& station, int& ix, int& iy) const
{
    // Offsets from the origin in float32, cells in float32, then + 0.5 in double truncated toward
    // zero: the nearest node, except that a station up to one and a half cells before node 0
    // still belongs to node 0 (truncation, not rounding down, as the extraction always did).
    const float cx = static_cast<float>(station.X - OriginX) / CellSize;
    const float cy = static_cast<float>(station.Y - OriginY) / CellSize;
    ix = ClampToInt(std::trunc(static_cast<double>(cx) + 0.5));
    iy = ClampToInt(std::trunc(static_cast<double>(cy) + 0.5));
}

CHalvoModel::CHalvoModel(std::string folder) : folder(std::move(folder))
{
    OriginLatitude = 34.4646;
    OriginLongitude = 136.3111;
    LatLonToPlane(0.6015207454613799, 2.379077502325886, 7, OriginX, OriginY);
    CellSize = 125.0f;
    const float zoneThickness[ZoneSlots] = {125.0f, 250.0f, 500.0f, 600.0f};
    const int zoneCount[ZoneSlots] = {20, 2, 75, 0};
    for (int z = 0; z < ZoneSlots; ++z) {
        ZoneThickness[z] = zoneThickness[z];
        ZoneCount[z] = zoneCount[z];
    }
    NX = 931;
    NY = 899;
    SetupDepthZones();
}

CHalvoModel::~CHalvoModel() = default;

namespace {

// A note that tells of a problem: said in order, and the first one kept for a batch run.
void Problem(Outcome& report, std::string& firstProblem, std::string text)
{
    if (firstProblem.empty())
        firstProblem = text;
    report.Note(std::move(text));
}

} // namespace

int CHalvoModel::OpenModelFile()
{
    FileOpen = 0;
    file.reset();
    const std::string path = platform::JoinPath(folder, "HalvoBinary.dat");
    std::string error;
    auto opened = platform::OpenBinaryRead(path, &error);
    if (!opened) {
        Problem(Said, FirstProblem,
                platform::Format("Error in opening a model file \"%s\": %s.", path.c_str(),
                                 error.c_str()));
        return 0;
    }
    // Every column is needed; a shorter file is another grid or a damaged copy. A longer one
    // holds the model first (the columns are read from the start), and the user hears of the rest.
    const std::int64_t expected = static_cast<std::int64_t>(NX) * NY * NZ * 16;
    const std::int64_t length = opened->Length();
    if (NX < 1 || NY < 1 || NZ < 1 || length < expected) {
        Problem(Said, FirstProblem,
                platform::Format("The model file \"%s\" holds %lld bytes; a model of %d x %d x "
                                 "%d cells needs %lld.",
                                 path.c_str(), static_cast<long long>(length), NX, NY, NZ,
                                 static_cast<long long>(expected)));
        return 0;
    }
    if (length > expected)
        Said.Note(platform::Format(
            "Only the first %lld bytes of the model file \"%s\" are read, as a model of %d x %d x "
            "%d cells needs; the %lld bytes after them are ignored.",
            static_cast<long long>(expected), path.c_str(), NX, NY, NZ,
            static_cast<long long>(length - expected)));
    file = std::move(opened);
    FileOpen = 1;
    return 1;
}

namespace {

// Writes the 1D model of a column: lambda, mu, rho and Q of nz cells, thickness per cell.
// Returns false with error when the file could not be created or written.
bool WriteStationModel(platform::AtomicTextFile& out, const std::vector<float>& column,
                       const std::vector<float>& thickness, std::string& error)
{
    const std::size_t nz = thickness.size();
    const float* lambda = column.data();
    const float* mu = lambda + nz;
    const float* rho = mu + nz;
    const float* q = rho + nz;
    out.Printf("1\n");
    out.Printf("1024 10\n");
    out.Printf("0\n");
    for (std::size_t k = 0; k < nz; ++k) {
        // Velocities in m/s and density in kg/m^3 as the 1D model holds them (float32).
        const float vp = static_cast<float>(
            1000.0 * std::sqrt((static_cast<double>(lambda[k]) + 2.0 * mu[k]) / rho[k]));
        const float vs = 1000.0f * std::sqrt(mu[k] / rho[k]); // quotient in float32
        const float density = 1000.0f * rho[k];
        const float qs = q[k];
        // The last cell stands for the half-space: thickness 0.
        const float h = k + 1 == nz ? 0.0f : thickness[k];
        out.Printf("%f %f %f %f %f : %f %f \n", vp / 1000.0f, vs / 1000.0f, density / 1000.0f,
                   h / 1000.0f, 1.0 / (2.0 * qs), qs, qs);
    }
    return out.Commit(&error);
}

} // namespace

int CHalvoModel::ExtractColumn(const CStation& station, int& ix, int& iy)
{
    FindNode(station, ix, iy);
    if (!IsInside(ix, iy)) {
        // Which station and where: a list may hold hundreds.
        Said.Note(platform::Format("Station is outside of the model ! %s at Y = %.1f m, X = "
                                   "%.1f m: node (%d, %d), the model has %d x %d nodes.",
                                   station.Name.c_str(), station.Y, station.X, ix, iy, NX, NY));
        return 0;
    }
    // Without the model file there is no column; the user has been told when it failed to open.
    if (!FileOpen || !file || static_cast<int>(Thickness.size()) != NZ)
        return 0;

    std::vector<float> column(4 * static_cast<std::size_t>(NZ)); // lambda, mu, rho, Q [NZ]
    const std::int64_t offset =
        (static_cast<std::int64_t>(ix) * NY + iy) * static_cast<std::int64_t>(NZ) * 16;
    const std::size_t bytes = column.size() * sizeof(float);
    if (!file->Seek(offset) || file->Read(column.data(), bytes) != bytes) {
        Problem(Said, FirstProblem,
                platform::Format("Cannot read the column (%d, %d) of station %s from the model "
                                 "file \"%s\".",
                                 ix, iy, station.Name.c_str(), file->Path().c_str()));
        return 0;
    }
    const std::string path = platform::JoinPath(folder, station.Name + ".dat");
    platform::AtomicTextFile out; // a failed write leaves an earlier model of the station
    std::string error;
    if (!out.Create(path, &error)) {
        Problem(Said, FirstProblem,
                platform::Format("Cannot create \"%s\": %s.", path.c_str(), error.c_str()));
        return 0;
    }
    if (!WriteStationModel(out, column, Thickness, error)) {
        Problem(Said, FirstProblem,
                platform::Format("Cannot write \"%s\": %s. The file was not changed.", path.c_str(),
                                 error.c_str()));
        return 0;
    }
    return 1;
}

void Extract1DModelOptions::Flags(platform::OptionFlags& flags)
{
    flags
        .Text("STATIONS", Stations,
              "Station list: one \"number name Y X\" per line (plane coordinates, m)")
        .Required();
    flags.Text("--folder", Folder,
               "Folder holding \"HalvoBinary.dat\" that receives the station files (default: "
               "the working folder)");
}

namespace {

// The model's column of every station, one summary line each; false when progress asked to stop.
bool ExtractStations(const StationList& list, CHalvoModel& model, platform::AtomicTextFile& summary,
                     platform::Progress& progress)
{
    int number = 0;
    for (const CStation& station : list.Stations) {
        if (progress.CancelRequested())
            return false;
        int ix = 0, iy = 0;
        model.ExtractColumn(station, ix, iy);
        summary.Printf("%d %d %d\n", ++number, ix, iy);
    }
    return true;
}

} // namespace

Outcome RunExtract1DModel(const Extract1DModelOptions& options, platform::Progress& progress)
{
    progress.Plan(1);
    progress.Stage("Extract 1D model");
    const std::string summaryPath = platform::JoinPath(options.Folder, "FindStation.txt");
    platform::AtomicTextFile summary;
    std::string error;
    if (!summary.Create(summaryPath, &error))
        return Outcome::Fail(
            platform::Format("Cannot create \"%s\": %s.", summaryPath.c_str(), error.c_str()));
    const StationList list = ReadStationFile(options.Stations);
    if (!list.Opened)
        return Outcome::Fail(platform::Format("Cannot open the station file \"%s\": %s.",
                                              options.Stations.c_str(), list.OpenError.c_str()));
    Outcome outcome;
    if (!list.Note.empty())
        outcome.Note(list.Note);
    outcome.Note(
        platform::Format("%d stations have been read !", static_cast<int>(list.Stations.size())));
    CHalvoModel model(options.Folder);
    model.OpenModelFile();
    const bool whole = ExtractStations(list, model, summary, progress);
    outcome.Notes.insert(outcome.Notes.end(), model.Said.Notes.begin(), model.Said.Notes.end());
    if (!whole)
        return Outcome::Stopped();
    if (!summary.Commit(&error))
        Problem(outcome, model.FirstProblem,
                platform::Format("Cannot write \"%s\": %s. The file was not changed.",
                                 summaryPath.c_str(), error.c_str()));
    if (options.Batch && !model.FirstProblem.empty()) {
        Outcome failed = Outcome::Fail(model.FirstProblem);
        failed.Notes = std::move(outcome.Notes);
        return failed;
    }
    outcome.Message = "Station search has been completed !";
    return outcome;
}
