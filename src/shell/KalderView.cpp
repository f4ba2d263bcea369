#include "shell/KalderView.h"
#include "shell/LinkedSections.h"

#include "exchange/ShorelineFile.h"
#include "platform/Services.h"
#include "plot/Settings.h"
#include "random_media/Utility.h"
#include "regional/AichiModel.h"
#include "regional/AverageVelocity.h"
#include "regional/StationModel.h"
#include "render/AxisFrame.h"
#include "render/Perturbation.h"
#include "render/SliceLayout.h"
#include "shell/CommandIds.h"
#include "shell/SliceProfile.h"
#include "shell/UiLoadDialogue.h"
#include "shell/commands/Command.h"
#include "spectral/SpectralCommands.h"
#include "volume/SnapshotSeries.h"
#include "volume/StretchInfo.h"
#include "volume/VolumeCommands.h"
#include "volume/VolumeFile.h"

#include <algorithm>
#include <cmath>

namespace {

// "Z = 56 km", "Latitude = 36.5°N": a coordinate in the unit its axis is labelled in.
std::string ReadoutCoordinate(const std::string& title, double value, const std::string& unit,
                              int kiloMeter)
{
    const int style = AxisLabelStyle(unit, kiloMeter);
    if (style == LabelNorth || style == LabelEast) {
        const char* hemisphere = value > 0   ? (style == LabelNorth ? "N" : "E")
                                 : value < 0 ? (style == LabelNorth ? "S" : "W")
                                             : "";
        return platform::Format("%s = %g\u00b0%s", title.c_str(), std::fabs(value), hemisphere);
    }
    if (unit.empty())
        return platform::Format("%s = %g", title.c_str(), value);
    const double shown = style == LabelKilometres ? value / 1000.0 : value;
    return platform::Format("%s = %g %s", title.c_str(), shown, LabelUnit(unit, kiloMeter).c_str());
}

void Repaint()
{
    platform::RequestRepaint();
}

} // namespace

CKalderView::CKalderView(CKalderDoc& doc) : Doc(doc)
{
    ReadSettings(ShutDownSettings());
    ReadSettingFloat(YMinPickKey, yMinPick);
    if (Doc.PlotSettings) {
        // A first start (no profile) fits the section to the window; the map scale is one
        // click away.
        CDisplayOptions& display = Doc.PlotSettings->Display;
        display.FitToWindow = 1;
        ReadSettings(display.Bindings());
    }
    Doc.OnVolumeReplaced = [this]() { ForgetOldData(); };
}

CKalderView::~CKalderView()
{
    Doc.OnVolumeReplaced = nullptr;
}

void CKalderView::ForgetOldData()
{
    // The copies hold another volume's values: Undo must never bring them back over this one.
    UndoCopy.reset();
    RedoCopy.reset();
    PickedCount = 0;
    PickedPoints.clear();
    ++ValuesVersion;
    ClampPlaneIndex();
    if (PickMode == 1)
        Pick();
}

void CKalderView::Apply(const CommandResult& r)
{
    if (r.Changed) {
        ValuesChanged();
        ClampPlaneIndex();
    }
    if (r.Repick && !r.Changed && PickMode == 1) // a change picked already
        Pick();
    if (r.Repaint)
        Repaint();
}

CommandContext CKalderView::Context() const
{
    // The enable and check rules only read; the context is shared with the runs, which write.
    auto& self = const_cast<CKalderView&>(*this);
    return CommandContext{self, self.Doc, theVolume(), platform::GetUi(), Window};
}

bool CKalderView::ReadyToDraw()
{
    if (DrawEnabled != 1 || !Doc.PlotSettings)
        return false;
    // A smaller volume loaded since the last navigation must not be drawn out of range.
    ClampPlaneIndex();
    return theVolume().ExtentsFitAllocation();
}

SlicePicture CKalderView::PreparePicture(const platform::Rect& client, double paperShrink)
{
    const CData3DEx& v = theVolume();
    SliceViewState state = PictureState();
    state.orientation = v.PlaneKind;
    state.planeIndex = v.PlaneIndex;
    state.stretch = v.Stretch.get();
    state.client = client;
    state.paperShrink = paperShrink;
    return PrepareSlice(*Doc.PlotSettings, *Doc.DrawingParameter, v, state);
}

void CKalderView::OnDraw(platform::Surface& surface, double paperShrink)
{
    if (!ReadyToDraw())
        return;
    lastClient = surface.ClientRect();
    const SlicePicture picture = PreparePicture(lastClient, paperShrink);
    // The range stays as shown until the values change (ValuesChanged clears it).
    Doc.PlotSettings->KeepRangeOf(picture.drawn);
    DrawPreparedSlice(picture, surface, Doc.WorkingFolder, *Doc.DrawingParameter, theVolume());
}

void CKalderView::DrawPage(platform::Surface& surface, double paperShrink)
{
    if (ReadyToDraw())
        DrawPreparedSlice(PreparePicture(surface.ClientRect(), paperShrink), surface,
                          Doc.WorkingFolder, *Doc.DrawingParameter, theVolume());
}

SlicePicture CKalderView::CurrentPicture()
{
    if (!ReadyToDraw())
        return {};
    return PreparePicture(lastClient, 1.0);
}

CPlotSettings CKalderView::ShownSettings()
{
    const CPlotSettings& s = *Doc.PlotSettings;
    const CData3DEx& v = theVolume();
    CPlotSettings shown = PrepareColourRange(s, v, v.PlaneKind);
    if (const float inUse = CurrentLayout().scaleDenominator; s.Display.FitToWindow && inUse > 0)
        shown.ScaleDenominator = inUse;
    if (!s.ManualAxis) {
        const SlicePicture picture = CurrentPicture();
        shown.AxisX.Min = picture.drawn.AxisX.Min;
        shown.AxisY.Min = picture.drawn.AxisY.Min;
    }
    return shown;
}

SliceViewState CKalderView::PictureState()
{
    SliceViewState state;
    state.pickedCount = PickedCount;
    state.pickedPoints = PickedPoints.empty() ? nullptr : PickedPoints.data();
    state.colourMode = ColourMode;
    state.kiloMeter = bKiloMeter;
    state.pickDisplay = PickMode;
    state.regional = &theRegionalModelHolder();
    state.valueTitle = ValueTitle();
    state.depthReference = CurrentDepthReference();
    if (Doc.PlotSettings && Doc.PlotSettings->Display.Coastlines) {
        std::string error;
        state.mapLines = CoastlinesAndBorders(error);
        // Said once: the option stays on for when the data is installed.
        if (!state.mapLines && !mapLinesMissingSaid) {
            mapLinesMissingSaid = true;
            platform::GetUi().MessageBox("Coastlines cannot be drawn: " + error + ".");
        }
    }
    return state;
}

const DepthReference* CKalderView::CurrentDepthReference() const
{
    if (!Doc.PlotSettings || !Doc.PlotSettings->Display.PerturbationView)
        return nullptr;
    // Worked out again only when the values or the table may have changed, not at every step of
    // the planes.
    const CData3DEx& v = theVolume();
    const std::string path = ReferenceTablePath();
    auto& of = depthReferenceOf;
    if (of.generation != Doc.Generation || of.version != ValuesVersion || of.values != v.Values ||
        of.nx != v.NX || of.ny != v.NY || of.nz != v.NZ || of.table != path) {
        std::string error;
        const ReferenceTable table =
            path.empty() ? ReferenceTable{} : ReadReferenceTable(path, error);
        // A table gone since it was chosen: the depth means, and said once.
        if (!error.empty())
            platform::GetUi().MessageBox(
                "The perturbation is taken from the mean of each depth: " + error + ".");
        depthReference = MakeDepthReference(v, table.empty() ? nullptr : &table);
        of = {Doc.Generation, ValuesVersion, v.Values, v.NX, v.NY, v.NZ, path};
    }
    return &depthReference;
}

bool CKalderView::IsCheckable(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    return record && record->Checked;
}

bool CKalderView::IsEnabled(int id) const
{
    const CommandRecord* record = FindCommandRecord(id);
    return !record || !record->Enabled || record->Enabled(Context());
}

bool CKalderView::IsChecked(int id) const
{
    const CommandRecord* record = FindCommandRecord(id);
    return record && record->Checked && record->Checked(Context());
}

bool CKalderView::OnCommand(int id)
{
    const CommandRecord* record = FindCommandRecord(id);
    if (!record || !record->Run)
        return false;
    CommandContext context = Context();
    TalkOn reads(context.Ui);
    record->Run(context);
    return true;
}

SliceLayout CKalderView::CurrentLayout() const
{
    const CData3DEx& v = theVolume();
    if (!Doc.PlotSettings)
        return {};
    return SliceLayout::Compute(v, v.PlaneKind, *Doc.PlotSettings, *Doc.DrawingParameter,
                                *v.Stretch, lastClient);
}

platform::Point CKalderView::PageExtent() const
{
    // The picture with the colour scale and its labels to its right, the axis labels and the
    // scale text below it, and at least the header lines.
    const SliceLayout l = CurrentLayout();
    const CDrawingParameter& m = *Doc.DrawingParameter;
    constexpr int HeaderWidth = 2000;
    const long long right =
        static_cast<long long>(l.originX) + l.imageWidth + FitLegendRoom + m.RightMargin;
    const long long bottom = static_cast<long long>(m.TopMargin) + TruncToInt(l.imageHeight) +
                             m.BottomMargin + FitBottomRoom;
    auto limit = [](long long v) { return static_cast<int>(std::clamp<long long>(v, 1, 1000000)); };
    return {limit(std::max<long long>(right, HeaderWidth)), limit(bottom)};
}

std::optional<SliceCell> CKalderView::CellAtPoint(int x, int y) const
{
    const CData3DEx& v = theVolume();
    if (!Doc.PlotSettings || !v.HasReadableData() || v.PlaneIndex < 0 ||
        v.PlaneIndex >= v.GetPlaneCount(v.PlaneKind))
        return std::nullopt;
    return CurrentLayout().CellAt(x, y);
}

std::string CKalderView::DescribePoint(int x, int y) const
{
    const CData3DEx& v = theVolume();
    const CPlotSettings* ps = Doc.PlotSettings.get();
    if (!ps || !v.HasReadableData())
        return {};
    const int kind = v.PlaneKind;
    if (v.PlaneIndex < 0 || v.PlaneIndex >= v.GetPlaneCount(kind))
        return {};
    // The cells where the last paint put them.
    const SliceLayout geometry =
        SliceLayout::Compute(v, kind, *ps, *Doc.DrawingParameter, *v.Stretch, lastClient);
    const std::optional<SliceCell> cell = geometry.CellAt(x, y);
    if (!cell)
        return {};
    return DescribeCell(kind, v.PlaneIndex, cell->column, cell->row);
}

std::string CKalderView::DescribeCell(int kind, int index, int column, int row) const
{
    const CData3DEx& v = theVolume();
    int columns = 0, rows = 0;
    float columnStep = 0, rowStep = 0;
    v.GetPlaneGeometry(kind, columns, rows, columnStep, rowStep);
    if (!v.HasReadableData() || index < 0 || index >= v.GetPlaneCount(kind) || column < 0 ||
        column >= columns || row < 0 || row >= rows)
        return {};
    const float value = v.GetPlaneValue(kind, index, column, row);
    const CellCoordinates c = CellCoordinatesOf(v, kind, column, row);
    // The cell by its indices in the volume: rows of an XY section run down X, not up.
    const VolumeCell at = CellOfPlane(v, kind, index, column, row);
    // Dates are not kilometres, as on the axis.
    const int hKm = kind == PlaneY && v.DataType == 2 ? 0 : bKiloMeter;
    std::string readout = platform::Format(
        "Cell X %d, Y %d, Z %d   %s, %s   Value = %g", at.x, at.y, at.z,
        ReadoutCoordinate(c.horizontalTitle, c.horizontal, c.horizontalUnit, hKm).c_str(),
        ReadoutCoordinate(c.verticalTitle, c.vertical, c.verticalUnit, bKiloMeter).c_str(), value);
    // The perturbation view shows dV/V; the readout names the value and its perturbation.
    if (const DepthReference* r = CurrentDepthReference();
        r && at.z >= 0 && static_cast<std::size_t>(at.z) < r->means.size())
        readout +=
            platform::Format("   dV/V = %.2f %%", PerturbationPercent(value, r->means[at.z]));
    return readout;
}
