// Every dialog refuses values no model can have: the message names the field and the range it
// accepts, the dialog comes back with the refused values for a correction, and Cancel then
// leaves the settings, the volume and the profile exactly as they were.

#include "ShellTestSupport.h"

#include "platform/ScriptedUi.h"
#include "render/PlotSettings.h"
#include "shell/CommandIds.h"
#include "shell/ExchangeCommands.h"
#include "volume/StretchInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using platform::FormAnswer;
using shell_test::Session;

// Everything a dialog of these commands could change, as text.
std::string Snapshot(const Session& s)
{
    // Reads every setting the refused dialogs could write: the plot settings, the volume's size,
    // every stretch slot and each profile entry. Any write, even one later undone by Cancel, that
    // leaves a value different shows up as a changed string.
    const CPlotSettings& p = *s.doc.PlotSettings;
    const CData3DEx& v = theVolume();
    std::ostringstream out;
    out << p.ScaleDenominator << ' ' << p.VHRatio << ' ' << p.ContourMin << ' ' << p.ContourMax
        << ' ' << p.ContourInterval << ' ' << p.ContourCount << ' ' << p.ManualContour << ' '
        << p.Display.FitToWindow << " | " << v.NX << ' ' << v.NY << ' ' << v.NZ << ' '
        << v.Stretch->NArea;
    // Walks all MaxAreas slots, not only the first NArea, so a dialog that wrote into an unused
    // slot still changes the text.
    for (int i = 0; i < StretchInfo::MaxAreas; ++i)
        out << ' ' << v.Stretch->Boundary[i] << ' ' << v.Stretch->Stretch[i];
    out << " |";
    // Only the second part of each key and its value are printed. The test clears the entries
    // before taking the first snapshot, so an entry written during the run appears as new text.
    for (const auto& [key, value] : s.svc.profile.entries)
        out << ' ' << key.second << '=' << value;
    return out.str();
}

// The trailing space is part of the caption. RunTo compares captions with ==, and the test counts
// formCaptions equal to it, so it must match the shown caption character for character.
const char* const RandomCaption = "Random heterogeneous model(3D) ";

// Queues the answers up to and including answer to the dialog captioned caption, and runs the
// command that shows it.
void RunTo(Session& s, const std::string& caption, const FormAnswer& answer,
           const std::string& folder)
{
    platform::ScriptedUi& ui = s.svc.ui;
    // Export shows two other dialogs first. Answers are taken in the order they were queued, so
    // the format form and the file name go in before the answer under test.
    if (caption == "NetCDF export") {
        ui.AnswerForm({true, {{"Format", "2"}}});
        ui.AnswerSave(folder + "/out.nc");
        ui.AnswerForm(answer);
        OnExportExchange(s.doc, theVolume());
        return;
    }
    // Only the answer under test is queued. When the refused dialog is shown again it finds no
    // answer left, which the test takes as Cancel.
    ui.AnswerForm(answer);
    if (caption == "Scale setup")
        s.view.OnCommand(ID_SCALE);
    else if (caption == "Manual contour setup")
        s.view.OnCommand(ID_CONTOUR_SETUP);
    else if (caption == "Set Z axis stretch")
        s.view.OnCommand(ID_SETUP_STRETCH);
    else if (caption == "Clip to percentiles")
        s.view.OnCommand(ID_CLIP_PERCENTILES);
    else if (caption == "Property")
        s.view.OnCommand(ID_PROPERTY);
    else if (caption == "Data size")
        s.view.OnCommand(ID_OPEN_BINARY_NO_HEADER);
    else if (caption == RandomCaption)
        s.view.OnCommand(ID_VONKARMAN_AUTOCORRELATION);
    else
        FAIL() << "no command shows " << caption;
}

// caption picks the command in RunTo, bad is the single answer typed, and each string in named
// must appear in the one refusal message.
struct RefusedValue {
    std::string caption;
    FormAnswer bad;
    std::vector<std::string> named; // the field and its range, as the message must give them
};

TEST(ValueLimits, EveryDialogRefusesValuesNoModelCanHaveAndChangesNothing)
{
    const RefusedValue cases[] = {
        {"Scale setup", {true, {{"Scale = 1/", "0"}}}, {"\"Scale = 1/\"", "between 100 and 1e+10"}},
        {"Scale setup", {true, {{"Scale = 1/", "-500"}}}, {"\"Scale = 1/\"", "(got -500)"}},
        {"Scale setup", {true, {{"Scale = 1/", "nan"}}}, {"\"Scale = 1/\"", "(got nan)"}},
        {"Scale setup", {true, {{"Scale = 1/", "3e10"}}}, {"\"Scale = 1/\"", "1e+10"}},
        {"Scale setup", {true, {{"V/H ratio", "0"}}}, {"\"V/H ratio\"", "between 0.01 and 100"}},
        {"Scale setup", {true, {{"V/H ratio", "inf"}}}, {"\"V/H ratio\"", "(got inf)"}},
        {"Scale setup", {true, {{"V/H ratio", "1000"}}}, {"\"V/H ratio\"", "0.01 and 100"}},
        {"Manual contour setup",
         {true, {{"Minimum", "0"}, {"Maximum", "10"}, {"Interval", "0"}}},
         {"\"Interval\"", "greater than 0"}},
        {"Manual contour setup",
         {true, {{"Minimum", "0"}, {"Maximum", "10"}, {"Interval", "-1"}}},
         {"\"Interval\"", "greater than 0"}},
        {"Manual contour setup",
         {true, {{"Minimum", "0"}, {"Maximum", "10"}, {"Interval", "0.0001"}}},
         {"\"Interval\"", "at most 5000 bands"}},
        {"Manual contour setup",
         {true, {{"Minimum", "10"}, {"Maximum", "5"}, {"Interval", "1"}}},
         {"\"Maximum\"", "above the minimum 10"}},
        {"Manual contour setup",
         {true, {{"Minimum", "nan"}, {"Maximum", "5"}, {"Interval", "1"}}},
         {"\"Minimum\"", "finite"}},
        // the stretch dialog's fields have no labels: row i holds factor #2i and cells #2i+1
        {"Set Z axis stretch", {true, {{"#0", "0"}}}, {"stretch of area 0", "0.01 and 100"}},
        {"Set Z axis stretch", {true, {{"#2", "nan"}}}, {"stretch of area 1", "0.01 and 100"}},
        {"Set Z axis stretch", {true, {{"#6", "1e6"}}}, {"stretch of area 3", "0.01 and 100"}},
        {"Set Z axis stretch", {true, {{"#3", "-5"}}}, {"cells of area 1", "0 or more"}},
        {"Clip to percentiles",
         {true, {{"Lower percentile (%)", "-1"}}},
         {"\"Lower percentile (%)\"", "0 <= lower < 100"}},
        {"Clip to percentiles",
         {true, {{"Lower percentile (%)", "50"}, {"Upper percentile (%)", "40"}}},
         {"\"Upper percentile (%)\"", "50 < upper <= 100"}},
        {"Property", {true, {{"Z Step", "0"}}}, {"\"Z Step\"", "finite cell size greater than 0"}},
        {"Property", {true, {{"X Step", "-inf"}}}, {"\"X Step\"", "(got -inf)"}},
        {"Data size",
         {true, {{"NX =", "0"}, {"NY =", "4"}, {"NZ =", "4"}}},
         {"\"NX =\"", "at least 1"}},
        {"Data size",
         {true, {{"NX =", "4"}, {"NY =", "-3"}, {"NZ =", "4"}}},
         {"\"NY =\"", "at least 1"}},
        {"NetCDF export",
         {true, {{"Compression level (0 none, 1-9)", "42"}}},
         {"\"Compression level (0 none, 1-9)\"", "between 0 and 9"}},
        {"NetCDF export",
         {true, {{"Compression level (0 none, 1-9)", "-1"}}},
         {"\"Compression level (0 none, 1-9)\"", "between 0 and 9"}},
        {RandomCaption,
         {true, {{"ax : correlation distance (m)", "0"}}},
         {"\"ax : correlation distance (m)\"", "greater than 0"}},
        {RandomCaption,
         {true, {{"az : correlation distance (m)", "nan"}}},
         {"\"az : correlation distance (m)\"", "finite"}},
        {RandomCaption,
         {true, {{"e : standard deviation (%)", "100"}}},
         {"\"e : standard deviation (%)\"", "0 < e < 100"}},
        {RandomCaption,
         {true, {{"e : standard deviation (%)", "0"}}},
         {"\"e : standard deviation (%)\"", "0 < e < 100"}},
        {RandomCaption,
         {true, {{"h : Hurst constant", "0"}}},
         {"\"h : Hurst constant\"", "0 < h <= 1"}},
        {RandomCaption,
         {true, {{"h : Hurst constant", "1.5"}}},
         {"\"h : Hurst constant\"", "0 < h <= 1"}},
        {RandomCaption,
         {true, {{"Angle between X and Z (degree)  ", "inf"}}},
         {"\"Angle between X and Z (degree)\"", "finite"}},
        {RandomCaption, {true, {{"VS(m/sec)", "0"}}}, {"\"VS(m/sec)\"", "greater than 0"}},
        {RandomCaption,
         {true, {{"VP(m/sec)", "400"}, {"VS(m/sec)", "440"}}},
         {"\"VP(m/sec)\"", "greater than \"VS(m/sec)\" = 440"}},
        {RandomCaption,
         {true, {{"Density(kg/m3)", "-1900"}}},
         {"\"Density(kg/m3)\"", "greater than 0"}},
    };
    for (const RefusedValue& c : cases) {
        // Labels failures with the caption and the last field typed. Every case gives at least one
        // text, so back() always has one, e.g. "Scale setup Scale = 1/=0".
        const std::string where =
            c.caption + " " + c.bad.texts.back().first + "=" + c.bad.texts.back().second;
        // A fresh scratch directory per case, so the out.nc check below sees only this case's
        // export.
        testing_support::ScratchWorkingDir cwd; // the model commands write their report here
        Session s;
        // FillCoded gives the other commands a 6 x 5 x 4 volume to act on.
        if (c.caption != RandomCaption) // those run on an empty volume only
            testing_support::FillCoded(theVolume(), 6, 5, 4);
        // Cleared before the first snapshot, so any profile write made during the refused run
        // makes the second snapshot differ.
        s.svc.profile.entries.clear();
        const std::string before = Snapshot(s);
        platform::ScriptedUi& ui = s.svc.ui;
        // The captions and messages logged while filling the volume and building the session are
        // dropped, so the counts below cover this command only.
        ui.ClearLog();

        RunTo(s, c.caption, c.bad, cwd.dir.path); // nothing queued after: corrected by Cancel

        // shown, refused with one message, shown again with the refused values, cancelled
        EXPECT_EQ(std::count(ui.formCaptions.begin(), ui.formCaptions.end(), c.caption), 2)
            << where;
        ASSERT_EQ(ui.messages.size(), 1u) << where;
        for (const std::string& part : c.named)
            EXPECT_NE(ui.messages[0].text.find(part), std::string::npos)
                << where << ": " << ui.messages[0].text;
        // Equality proves that Cancel after a refusal restores or never touched the settings, the
        // volume and the profile.
        EXPECT_EQ(Snapshot(s), before) << where;
        EXPECT_TRUE(ui.openFilters.empty()) << where; // a refused size asks for no file
        EXPECT_FALSE(std::filesystem::exists(cwd.File("out.nc"))) << where;
    }
}

TEST(ValueLimits, ARefusedValueCorrectedInTheSameDialogIsTaken)
{
    Session s;
    testing_support::FillCoded(theVolume(), 6, 5, 4);
    platform::ScriptedUi& ui = s.svc.ui;
    // Both fields are typed. The refusal shows the dialog again holding the refused values, so the
    // second answer edits only the scale and the V/H ratio of 2 carries over.
    ui.AnswerForm({true, {{"Scale = 1/", "0"}, {"V/H ratio", "2"}}});
    ui.AnswerForm({true, {{"Scale = 1/", "250000"}}}); // typed over the refused dialog
    s.view.OnCommand(ID_SCALE);
    EXPECT_EQ(ui.formCaptions, (std::vector<std::string>{"Scale setup", "Scale setup"}));
    // Taken from the second showing; the first, with 0, was refused.
    EXPECT_EQ(s.doc.PlotSettings->ScaleDenominator, 250000.0f);
    EXPECT_EQ(s.doc.PlotSettings->VHRatio, 2.0f);

    // the limits themselves are values a page can draw
    ui.AnswerForm({true, {{"Scale = 1/", "100"}, {"V/H ratio", "100"}}});
    s.view.OnCommand(ID_SCALE);
    EXPECT_EQ(s.doc.PlotSettings->ScaleDenominator, 100.0f);
    // (5000 - 0) / 1 gives exactly 5000 bands, the most the contour dialog accepts.
    ui.AnswerForm({true, {{"Minimum", "0"}, {"Maximum", "5000"}, {"Interval", "1"}}});
    s.view.OnCommand(ID_CONTOUR_SETUP);
    EXPECT_EQ(s.doc.PlotSettings->ContourCount, 5000);
    // #0 and #2 are the factors of areas 0 and 1, at the ends 0.01 and 100. #1 is 0 cells, the
    // least allowed, and #3 is 4 cells.
    ui.AnswerForm({true, {{"#0", "0.01"}, {"#1", "0"}, {"#2", "100"}, {"#3", "4"}}});
    s.view.OnCommand(ID_SETUP_STRETCH);
    EXPECT_EQ(theVolume().Stretch->Stretch[1], 100.0f);
    // None of the limit values raised a message; the only one is the refusal of scale 0 above.
    EXPECT_EQ(ui.messages.size(), 1u); // only the first refusal
}

} // namespace
