// Long random sessions of the headless shell, checked after every step against a small model of
// what the user did: files change only when the user saved or exported them, Save writes what is
// on screen under the name the title shows, Undo and Redo stay within one document, the header's
// range and the title describe the volume shown, and an enabled command does its work or says why
// not. A failure prints its seed and the shortest sequence of steps that still fails.
//
// KALDER_SEQUENCE_RUNS and KALDER_SEQUENCE_STEPS make the run longer (fuzz/session-sequence).

#include "exchange/NpyFile.h"
#include "platform/RecordingSurface.h"
#include "shell/CommandIds.h"
#include "shell/ShellTestSupport.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"
#include "volume/VolumeFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

using platform::Answer;
using platform::FormAnswer;

namespace {

// clang-format off
enum class Op {
    OpenA, OpenB, OpenAppendA, OpenBad, Import, Save, SaveAs, New, Clear, Undo, Redo, Median,
    Forward, Inverse, TestData, Impulse, CorrelationModel, Next, Turn, Kilometre, Export, Pick,
    Count
};
const char* const OpNames[] = {
    "OpenA", "OpenB", "OpenAppendA", "OpenBad", "Import", "Save", "SaveAs", "New", "Clear", "Undo",
    "Redo", "Median", "Forward", "Inverse", "TestData", "Impulse", "CorrelationModel", "Next",
    "Turn", "Kilometre", "Export", "Pick"};
// How often each step is drawn; the large volumes (test data, impulse, models) are rare.
const int Weights[] = {6, 6, 2, 2, 4, 5, 4, 2, 3, 6, 5, 6, 3, 3, 1, 1, 1, 5, 3, 2, 2, 2};
// clang-format on
static_assert(std::size(Weights) == static_cast<std::size_t>(Op::Count));
static_assert(std::size(OpNames) == static_cast<std::size_t>(Op::Count));

struct Step {
    Op op;
    Answer question; // the answer to "Save changes to ...?"
    int target;      // which Save As name the user types, or -1 to cancel the file dialog
    int cancelPoll;  // the progress poll at which the user presses Cancel, 0 for none
};

std::string Describe(const Step& s)
{
    static const char* answers[] = {"Ok", "Cancel", "Yes", "No"};
    std::ostringstream o;
    o << OpNames[static_cast<int>(s.op)] << "(" << answers[static_cast<int>(s.question)] << ", "
      << s.target << ", " << s.cancelPoll << ")";
    return o.str();
}

std::vector<Step> Generate(unsigned seed, int steps)
{
    std::mt19937 rng(seed);
    std::discrete_distribution<int> pick(std::begin(Weights), std::end(Weights));
    std::vector<Step> out;
    for (int i = 0; i < steps; ++i) {
        Step s{static_cast<Op>(pick(rng)), Answer::No, static_cast<int>(rng() % 3) - 1, 0};
        const int q = static_cast<int>(rng() % 6);
        s.question = q == 0 ? Answer::Cancel : q <= 2 ? Answer::Yes : Answer::No;
        if (rng() % 5 == 0)
            s.cancelPoll = 1 + static_cast<int>(rng() % 3);
        out.push_back(s);
    }
    return out;
}

// Extents and values in use: what Save must write and Undo may bring back.
struct State {
    int nx = 0, ny = 0, nz = 0;
    std::vector<float> values;
    bool operator<(const State& o) const
    {
        return std::tie(nx, ny, nz, values) < std::tie(o.nx, o.ny, o.nz, o.values);
    }
    bool operator==(const State& o) const = default;
};

State StateOf(const CData3D& v)
{
    return {v.NX, v.NY, v.NZ,
            v.NX > 0 && v.NY > 0 && v.NZ > 0 ? testing_support::Flatten(v) : std::vector<float>{}};
}

class SessionRun {
public:
    SessionRun()
    {
        CData3DEx model;
        testing_support::FillCoded(model, 8, 4, 16);
        SaveVolumeFile(model, A = dir.File("a.vol"));
        testing_support::FillCoded(model, 6, 5, 3, 0.5f);
        SaveVolumeFile(model, B = dir.File("b.vol"));
        WriteNpyFile(model, C = dir.File("c.npy"));
        {
            std::ofstream(Bad = dir.File("bad.vol")) << "not a volume";
        }
        SaveAs[0] = dir.File("s0.vol"), SaveAs[1] = dir.File("s1.vol");
        Exported = dir.File("e.npy");
        for (const std::string& f : {A, B, C, Bad, SaveAs[0], SaveAs[1], Exported})
            files[f] = Bytes(f);
        states.insert(StateOf(theVolume()));
    }

    // Runs the steps; the first broken promise, or an empty string.
    std::string Run(const std::vector<Step>& steps)
    {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::string broken = Do(steps[i]);
            if (broken.empty())
                broken = Check();
            if (!broken.empty())
                return "step " + std::to_string(i) + " " + Describe(steps[i]) + ": " + broken;
        }
        return {};
    }

private:
    static std::string Bytes(const std::string& path)
    {
        return std::filesystem::exists(path) ? testing_support::ReadWholeFile(path)
                                             : std::string("<none>");
    }
    platform::ScriptedUi& Ui() { return s.svc.ui; }
    std::string Base(const std::string& path) { return std::filesystem::path(path).filename(); }

    // A replacement: a new document with a fresh history.
    void Replaced(const std::string& path, bool modified)
    {
        name = path, this->modified = modified;
        states = {StateOf(theVolume())};
        freshHistory = true;
    }
    // The save question before a command that replaces the document; false when the user
    // cancelled it (the command then does nothing).
    bool Question(const Step& step)
    {
        if (!modified || !HoldsValues())
            return true;
        Ui().AnswerMessage(step.question);
        if (step.question == Answer::Cancel)
            return false;
        if (step.question == Answer::Yes)
            return SavedAs(name, step);
        return true;
    }
    // Save to name, or through the file dialog when untitled: false when the dialog was
    // cancelled.
    bool SavedAs(const std::string& current, const Step& step)
    {
        if (!HoldsValues())
            return false; // refused before any name is asked for: nothing to save
        std::string path = current;
        if (path.empty()) {
            if (step.target < 0) {
                Ui().AnswerSave(std::nullopt);
                return false;
            }
            path = SaveAs[step.target];
            Ui().AnswerSave(path);
        }
        written[path] = StateOf(theVolume());
        name = path, modified = false;
        return true;
    }
    static bool HoldsValues()
    {
        const CData3DEx& v = theVolume();
        return v.NX >= 1 && v.NY >= 1 && v.NZ >= 1;
    }
    bool Cancelled() const { return cancelAt > 0 && s.svc.ui.lastPolls >= cancelAt; }

    std::string Do(const Step& step)
    {
        CData3DEx& v = theVolume();
        CKalderView& view = s.view;
        const State before = StateOf(v);
        const bool undoable = view.IsEnabled(ID_EDIT_UNDO), redoable = view.IsEnabled(ID_EDIT_REDO);
        freshHistory = false;
        cancelAt = step.cancelPoll;
        Ui().cancelAtPoll = cancelAt;
        Ui().lastPolls = 0;
        Ui().ClearLog();
        std::string broken;
        auto expect = [&broken](bool ok, const std::string& what) {
            if (!ok && broken.empty())
                broken = what;
        };
        switch (step.op) {
        case Op::OpenA:
        case Op::OpenB:
        case Op::OpenAppendA:
        case Op::OpenBad: {
            const std::string path = step.op == Op::OpenB ? B : step.op == Op::OpenBad ? Bad : A;
            // Appending A needs A's rows and layers.
            const bool append = step.op == Op::OpenAppendA && v.NY == 4 && v.NZ == 16 && v.NX > 0;
            if (!Question(step))
                break;
            Ui().AnswerOpen({path});
            if (v.NX > 0 || v.NY > 0 || v.NZ > 0)
                Ui().AnswerForm({true, {{"Append data?", append ? "1" : "0"}}});
            Ui().AnswerForm({true, {}}); // "Data size"
            const bool opened = s.doc.OnFileOpen();
            if (step.op == Op::OpenBad) {
                expect(!opened && !Ui().messages.empty(), "a file that is no volume was opened");
                break;
            }
            expect(opened, "a volume file was not opened");
            if (opened)
                Replaced(append ? "" : path, append);
            break;
        }
        case Op::Import:
            if (!Question(step))
                break;
            Ui().AnswerOpen({C});
            Ui().AnswerForm({true, {}});
            view.OnCommand(ID_FILE_IMPORT);
            expect(StateOf(v).nx == 6, "Import did nothing");
            Replaced("", true);
            break;
        case Op::Save:
        case Op::SaveAs: {
            const bool saved = SavedAs(step.op == Op::Save ? name : std::string(), step);
            expect(s.doc.Save(step.op == Op::SaveAs) == saved, "Save did not do as asked");
            break;
        }
        case Op::New:
            if (!Question(step))
                break;
            expect(s.doc.OnFileNew(), "File New was refused");
            Replaced("", false);
            break;
        case Op::Clear:
            if (!view.IsEnabled(ID_CLEAR_VOLUME) || !Question(step))
                break;
            view.OnCommand(ID_CLEAR_VOLUME);
            expect(v.NX == 0 && v.NY == 0 && v.NZ == 0, "Clear volume left values");
            Replaced("", false);
            break;
        case Op::Undo:
        case Op::Redo: {
            const int id = step.op == Op::Undo ? ID_EDIT_UNDO : ID_EDIT_REDO;
            if (!view.IsEnabled(id))
                break;
            view.OnCommand(id);
            expect(states.count(StateOf(v)) == 1, "Undo or Redo brought back another volume");
            expect(view.IsEnabled(step.op == Op::Undo ? ID_EDIT_REDO : ID_EDIT_UNDO),
                   "Undo or Redo did nothing");
            modified = true;
            break;
        }
        case Op::Median:
            if (!view.IsEnabled(ID_MEDIAN_FILTER))
                break;
            view.OnCommand(ID_MEDIAN_FILTER);
            if (Cancelled()) {
                expect(StateOf(v) == before, "a cancelled filter changed the values");
                expect(view.IsEnabled(ID_EDIT_UNDO) == undoable, "a cancelled filter changed Undo");
                break;
            }
            expect(view.IsEnabled(ID_EDIT_UNDO), "the median filter did nothing");
            states.insert(StateOf(v));
            modified = true;
            break;
        case Op::Forward:
        case Op::Inverse: {
            const int id = step.op == Op::Forward ? ID_FORWARD_TRANSFORM : ID_INVERSE_TRANSFORM;
            if (!view.IsEnabled(id))
                break;
            const int spectrum = v.IsSpectrum;
            view.OnCommand(id);
            if (Cancelled()) {
                expect(StateOf(v) == before && v.IsSpectrum == spectrum,
                       "a cancelled transform changed the volume");
                break;
            }
            // The inverse of a spectrum may equal it (zeros): its run shows in the polls.
            const bool worked = step.op == Op::Forward ? v.IsSpectrum == 1 : Ui().lastPolls > 0;
            expect(worked || !Ui().messages.empty(), "a transform did nothing and said nothing");
            if (worked) {
                // The values mean something else now: no undo copy of the other domain.
                states = {StateOf(v)};
                modified = true;
                expect(!view.IsEnabled(ID_EDIT_UNDO) && !view.IsEnabled(ID_EDIT_REDO),
                       "Undo offered across a transform");
            }
            break;
        }
        case Op::TestData:
        case Op::Impulse:
        case Op::CorrelationModel: {
            const int id = step.op == Op::TestData  ? ID_TEST_DATA
                           : step.op == Op::Impulse ? ID_IMPULSE_MODEL
                                                    : ID_VONKARMAN_AUTOCORRELATION;
            if (!view.IsEnabled(id) || !Question(step))
                break;
            Ui().AnswerForm({true,
                             {{"Auto correlation function", "3"},
                              {"Angle between X and Z (degree)  ", "0"},
                              {"Model size", "0"}}});
            view.OnCommand(id);
            if (id == ID_VONKARMAN_AUTOCORRELATION && Cancelled()) {
                expect(StateOf(v) == before, "a cancelled model changed the volume");
                break;
            }
            expect(v.NX >= 100, "a model command did nothing");
            Replaced("", true);
            break;
        }
        case Op::Next:
            view.OnCommand(ID_NEXT);
            break;
        case Op::Turn:
            view.OnCommand(v.PlaneKind == PlaneZ   ? ID_PLANE_Y
                           : v.PlaneKind == PlaneY ? ID_PLANE_X
                                                   : ID_PLANE_Z);
            break;
        case Op::Kilometre:
            view.OnCommand(ID_KILOMETER);
            break;
        case Op::Pick:
            if (view.IsEnabled(ID_PICK_HORIZONTAL))
                view.OnCommand(ID_PICK_HORIZONTAL);
            break;
        case Op::Export:
            if (!view.IsEnabled(ID_FILE_EXPORT))
                break;
            Ui().AnswerForm({true, {}}); // NumPy
            Ui().AnswerSave(Exported);
            view.OnCommand(ID_FILE_EXPORT);
            exported = true;
            break;
        default:
            break;
        }
        (void)redoable;
        if (broken.empty() && freshHistory &&
            (view.IsEnabled(ID_EDIT_UNDO) || view.IsEnabled(ID_EDIT_REDO)))
            broken = "Undo or Redo offered right after the volume was replaced";
        // Answers left over were for dialogs that never came.
        Ui().messageAnswers.clear(), Ui().openAnswers.clear(), Ui().saveAnswers.clear();
        Ui().formAnswers.clear();
        Ui().cancelAtPoll = 0;
        return broken;
    }

    std::string Check()
    {
        CData3DEx& v = theVolume();
        if (!v.ExtentsFitAllocation())
            return "extents beyond the allocation";
        // Files: only those saved or exported changed, and a saved file holds what was shown.
        for (auto& [path, bytes] : files) {
            const std::string now = Bytes(path);
            if (auto w = written.find(path); w != written.end()) {
                CData3DEx back;
                Ui().AnswerForm({true, {}});
                back.ReadVolumeFile(path, 1);
                Ui().formAnswers.clear();
                if (!(StateOf(back) == w->second))
                    return "Save wrote other values than those on screen to " + Base(path);
                bytes = now;
            } else if (path == Exported && exported) {
                bytes = now;
            } else if (now != bytes) {
                return Base(path) + " changed without being saved";
            }
        }
        written.clear();
        exported = false;
        const std::string title =
            (name.empty() ? "Kalder" : Base(name)) + (modified ? "*" : "") + " - Kalder";
        if (s.doc.WindowTitle() != title)
            return "the title is \"" + s.doc.WindowTitle() + "\", not \"" + title + "\"";
        if (s.doc.PathName != name)
            return "the document's file is " + s.doc.PathName + ", not " + name;
        // The header and colour scale show the range of the volume on screen.
        platform::RecordingSurface surface;
        s.view.OnDraw(surface);
        float mn = 0, mx = 0; // an empty volume has none, as at start
        if (v.NX > 0 && v.NY > 0 && v.NZ > 0)
            v.GetMinMax(mn, mx);
        const CPlotSettings& ps = *s.doc.PlotSettings;
        if (ps.DataMin != mn || ps.DataMax != mx)
            return "the header shows the range of another volume";
        if (v.PlaneIndex < 0 || (v.NX > 0 && v.PlaneIndex >= v.GetPlaneCount(v.PlaneKind)))
            return "the plane index is outside the volume";
        // Picks on screen are those of the plane on screen: one a column.
        int columns = 0, rows = 0;
        float columnStep = 0, rowStep = 0;
        v.GetPlaneGeometry(v.PlaneKind, columns, rows, columnStep, rowStep);
        const int expected = v.NX > 0 && v.NY > 0 && v.NZ > 0 ? std::max(columns, 0) : 0;
        if (s.view.PickMode == 1 && s.view.PickedCount != expected)
            return "picks of another plane or volume are shown";
        return {};
    }

    testing_support::TempDir dir;
    testing_support::ScopedCwd cwd{dir.path}; // the models' fixed-name files go here
    shell_test::Session s;
    std::string A, B, C, Bad, SaveAs[2], Exported;
    std::map<std::string, std::string> files; // the bytes each file should hold
    std::map<std::string, State> written;     // saved this step, with what was on screen
    bool exported = false;
    std::string name;       // the document's file as the user knows it
    bool modified = false;  // unsaved changes as the user knows them
    std::set<State> states; // every volume of this document's history
    bool freshHistory = false;
    int cancelAt = 0;
};

std::string RunSequence(const std::vector<Step>& steps)
{
    SessionRun run;
    return run.Run(steps);
}

// Drops steps one at a time while the run still fails.
std::vector<Step> Shrink(std::vector<Step> steps)
{
    for (std::size_t i = steps.size(); i-- > 0;) {
        std::vector<Step> shorter = steps;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
        if (!RunSequence(shorter).empty())
            steps = std::move(shorter);
    }
    return steps;
}

int FromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::max(1, std::atoi(text)) : fallback;
}

} // namespace

TEST(SessionSequence, RandomSessionsKeepFilesHistoryAndPictureTrue)
{
    const int runs = FromEnvironment("KALDER_SEQUENCE_RUNS", 40);
    const int length = FromEnvironment("KALDER_SEQUENCE_STEPS", 80);
    const unsigned base = static_cast<unsigned>(FromEnvironment("KALDER_SEQUENCE_SEED", 1));
    long long steps = 0;
    for (int r = 0; r < runs; ++r) {
        const unsigned seed = base + static_cast<unsigned>(r);
        const std::vector<Step> sequence = Generate(seed, length);
        const std::string failure = RunSequence(sequence);
        steps += length;
        if (failure.empty())
            continue;
        std::string shortest;
        for (const Step& s : Shrink(sequence))
            shortest += "\n  " + Describe(s);
        FAIL() << "seed " << seed << ": " << failure << "\nshortest failing sequence:" << shortest;
    }
    std::printf("%lld steps in %d sessions\n", steps, runs);
}

TEST(SessionSequence, ReplacingTheVolumeLeavesNothingOfTheOldDocument)
{
    testing_support::TempDir dir;
    shell_test::Session s;
    platform::ScriptedUi& ui = s.svc.ui;
    CData3DEx& v = theVolume();
    CData3DEx model;
    testing_support::FillCoded(model, 16, 4, 8);
    const std::string a = dir.File("a.vol"), b = dir.File("b.vol");
    ASSERT_TRUE(SaveVolumeFile(model, a));
    testing_support::FillCoded(model, 4, 3, 2, 0.5f);
    ASSERT_TRUE(SaveVolumeFile(model, b));
    auto valuesIn = [&ui](const std::string& path) {
        CData3DEx back;
        ui.AnswerForm({true, {}});
        back.ReadVolumeFile(path, 1);
        return StateOf(back);
    };
    const State bValues = valuesIn(b);
    ASSERT_EQ(bValues.nx, 4);

    // Open A with pick mode on, filter it, then open B: no Undo into A, Save keeps B's bytes.
    ui.AnswerForm({true, {}});
    ASSERT_TRUE(s.doc.OnOpenDocument(a));
    v.TitleX = "lat", v.UnitX = "degrees_north"; // as an import of a geographic grid sets them
    s.view.OnCommand(ID_PICK_HORIZONTAL);
    ASSERT_EQ(s.view.PickedCount, 4); // an XY section of A has NY columns
    s.view.OnCommand(ID_MEDIAN_FILTER);
    ASSERT_TRUE(s.view.IsEnabled(ID_EDIT_UNDO));
    ui.AnswerMessage(Answer::No).AnswerForm({true, {}}).AnswerForm({true, {}});
    ASSERT_TRUE(s.doc.OpenAfterQuestion(b));
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_UNDO));
    EXPECT_FALSE(s.view.IsEnabled(ID_EDIT_REDO));
    s.view.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.NX, 4);
    EXPECT_EQ(v.TitleX, "X"); // titles and units of A's presentation do not carry over
    EXPECT_EQ(v.UnitX, "m");
    EXPECT_EQ(s.view.PickedCount, 3); // the picks follow B
    s.doc.SetModifiedFlag();
    ASSERT_TRUE(s.doc.Save(false));
    EXPECT_TRUE(valuesIn(b) == bValues);

    // Clear volume: untitled and without values, so Save refuses instead of emptying B.
    s.view.OnCommand(ID_CLEAR_VOLUME);
    EXPECT_EQ(s.doc.WindowTitle(), "Kalder - Kalder");
    ui.ClearLog();
    EXPECT_FALSE(s.doc.Save(false));
    EXPECT_TRUE(ui.saveNames.empty());
    EXPECT_TRUE(valuesIn(b) == bValues);
}
