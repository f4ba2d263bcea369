// What the volume's axes and cells are: axis setup, Model > Property and Get data.

#include "platform/TextFile.h"
#include "shell/CommandIds.h"
#include "shell/KalderDoc.h"
#include "shell/KalderView.h"
#include "shell/commands/Modules.h"
#include "shell/commands/ViewCommands.h"

#include <cmath>

namespace {

void Property(CommandContext& c)
{
    // AskDialog is empty on Cancel; then nothing is changed and the document is not marked
    // modified.
    std::optional<CDlgDataProperty> options = AskDialog(c.Ui, PropertyDefaults(c.Volume));
    if (!options)
        return;
    Outcome outcome = RunProperty(c.Volume, *options);
    c.Doc.SetModifiedFlag(); // steps, starts and data type are saved with the values
    ApplyOutcome(c, outcome);
}

void GetData(CommandContext& c)
{
    // The view keeps the last three indices asked for. They are updated on OK even when out of
    // range, so a wrong entry is proposed again for correction.
    int* remembered = c.View.GetDataCell;
    CDlgCellNumber defaults;
    defaults.X = remembered[0], defaults.Y = remembered[1], defaults.Z = remembered[2];
    std::optional<CDlgCellNumber> cell = AskDialog(c.Ui, defaults);
    if (!cell)
        return;
    remembered[0] = cell->X, remembered[1] = cell->Y, remembered[2] = cell->Z;
    ApplyOutcome(c, RunGetData(c.Volume, *cell));
}

} // namespace

void AddDataCommands(std::vector<CommandRecord>& records)
{
    CommandRecord property =
        Described(ID_PROPERTY, "Property",
                  "Sets the axis titles, units, starts and cell sizes and the data type.");
    // Property is offered only with data. Get data is always offered and refuses bad indices in
    // RunGetData instead.
    property.Enabled = [](const CommandContext& c) { return c.Volume.HasData(); };
    property.Run = Property;
    records.push_back(std::move(property));
    CommandRecord get =
        Described(ID_GET_DATA, "Get data",
                  "Shows the value of the cell at the X, Y and Z indices you enter.");
    get.Run = GetData;
    records.push_back(std::move(get));
}

CDlgManualAxis AxisDefaults(CPlotSettings& s, const CPlotSettings& shown, const CData3DEx& v)
{
    // Automatic axes start from the minima of the picture on screen.
    const float minima[3] = {shown.AxisX.Min, shown.AxisY.Min, s.AxisZ.Min};
    CAxisRecord* axes[3] = {&s.AxisX, &s.AxisY, &s.AxisZ};
    const float shifts[3] = {v.ShiftX, v.ShiftY, v.ShiftZ};
    const std::string* titles[3] = {&v.TitleX, &v.TitleY, &v.TitleZ};
    const float extents[3] = {static_cast<float>(v.NX) * v.StepX,
                              static_cast<float>(v.NY) * v.StepY,
                              static_cast<float>(v.NZ) * v.StepZ};
    CDlgManualAxis dlg;
    for (int i = 0; i < 3; ++i) {
        // The volume's shift and title are copied into the plot settings first, so the dialog
        // always shows the volume's values.
        axes[i]->Shift = shifts[i];
        axes[i]->Title = *titles[i];
        dlg.Minimum[i] = s.ManualAxis ? axes[i]->Min : minima[i];
        if (s.ManualAxis) {
            dlg.Maximum[i] = axes[i]->Max;
            dlg.Interval[i] = axes[i]->Interval;
        } else {
            // Automatic axes propose the full extent and a tenth of the span: NX=100 and StepX=0.5
            // with a minimum of 0 give a maximum of 50 and an interval of 5.
            dlg.Maximum[i] = extents[i];
            dlg.Interval[i] = std::fabs(dlg.Maximum[i] - dlg.Minimum[i]) / 10.0f;
        }
        dlg.Shift[i] = axes[i]->Shift;
        dlg.Title[i] = axes[i]->Title;
    }
    return dlg;
}

Outcome RunAxisSetup(CPlotSettings& s, CData3DEx& v, const CDlgManualAxis& dlg)
{
    CAxisRecord* axes[3] = {&s.AxisX, &s.AxisY, &s.AxisZ};
    float* shifts[3] = {&v.ShiftX, &v.ShiftY, &v.ShiftZ};
    std::string* titles[3] = {&v.TitleX, &v.TitleY, &v.TitleZ};
    // Each value goes into both the plot axis and the volume's shift and title, keeping the two in
    // step.
    for (int i = 0; i < 3; ++i) {
        axes[i]->Min = dlg.Minimum[i];
        axes[i]->Max = dlg.Maximum[i];
        axes[i]->Interval = dlg.Interval[i];
        axes[i]->Shift = dlg.Shift[i];
        axes[i]->Title = dlg.Title[i];
        *shifts[i] = dlg.Shift[i];
        *titles[i] = dlg.Title[i];
    }
    // From now on AxisDefaults proposes these values instead of the minima of the picture on
    // screen.
    s.ManualAxis = 1;
    Outcome done;
    done.Repaint = true;
    return done;
}

CDlgDataProperty PropertyDefaults(const CData3DEx& v)
{
    CDlgDataProperty dlg;
    dlg.Title[0] = v.TitleX, dlg.Title[1] = v.TitleY, dlg.Title[2] = v.TitleZ;
    dlg.Unit[0] = v.UnitX, dlg.Unit[1] = v.UnitY, dlg.Unit[2] = v.UnitZ;
    dlg.StartX = v.StartX;
    dlg.StartY = v.StartY;
    dlg.StartZ = v.StartZ;
    dlg.Step[0] = v.StepX, dlg.Step[1] = v.StepY, dlg.Step[2] = v.StepZ;
    dlg.DataType = v.DataType;
    return dlg;
}

// RunProperty is the inverse of PropertyDefaults; a field added to one must be added to the other.
Outcome RunProperty(CData3DEx& v, const CDlgDataProperty& dlg)
{
    v.TitleX = dlg.Title[0], v.TitleY = dlg.Title[1], v.TitleZ = dlg.Title[2];
    v.UnitX = dlg.Unit[0], v.UnitY = dlg.Unit[1], v.UnitZ = dlg.Unit[2];
    v.StartX = static_cast<float>(dlg.StartX);
    v.StartY = dlg.StartY;
    v.StartZ = dlg.StartZ;
    v.StepX = dlg.Step[0], v.StepY = dlg.Step[1], v.StepZ = dlg.Step[2];
    v.DataType = dlg.DataType;
    Outcome done;
    done.Repaint = true;
    return done;
}

Outcome RunGetData(const CData3DEx& v, const CDlgCellNumber& cell)
{
    // The indices must lie in 0..N-1, and the extents must fit the allocation before GetValue is
    // reached; with NX=10, X=10 fails and the message names 0..9.
    if (cell.X < 0 || cell.X >= v.NX || cell.Y < 0 || cell.Y >= v.NY || cell.Z < 0 ||
        cell.Z >= v.NZ || !v.ExtentsFitAllocation())
        return Outcome::Fail(platform::Format(
            "X=%d Y=%d Z=%d is outside the volume: X, Y and Z must lie in 0..%d, 0..%d and "
            "0..%d.",
            cell.X, cell.Y, cell.Z, v.NX - 1, v.NY - 1, v.NZ - 1));
    Outcome done;
    // %f prints the value with six decimals.
    done.Message = platform::Format("X=%d Y=%d Z=%d Data=%f", cell.X, cell.Y, cell.Z,
                                    v.GetValue(cell.X, cell.Y, cell.Z));
    return done;
}
