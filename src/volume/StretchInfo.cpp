#include "volume/StretchInfo.h"

#include "platform/BinaryFile.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "plot/Settings.h"
#include "volume/Data3D.h"
#include "volume/FDLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

void StretchInfo::Reset()
{
    StretchOn = 0;
    NArea = 1;
    for (int i = 0; i < MaxAreas; ++i) {
        Boundary[i] = 0;
        Stretch[i] = 1.0f;
    }
    Boundary[0] = 1000;
}

int StretchInfo::AreaCount() const
{
    return std::clamp(NArea, 1, MaxAreas);
}

namespace {

// The twelve profile keys of the record, in the order they are written: "StretchOn", "NArea",
// "Boundary0" .. "Boundary4", "Stretch0" .. "Stretch4".
std::vector<SettingBinding> Bindings(StretchInfo& s)
{
    // NArea is clamped after the read; a negative cell count or a factor that would draw a row
    // flat or thousands of times its height keeps the default.
    std::vector<SettingBinding> b = {IntSetting("StretchOn", s.StretchOn, 0, 1),
                                     IntSetting("NArea", s.NArea)};
    for (int i = 0; i < StretchInfo::MaxAreas; ++i)
        b.push_back(IntSetting("Boundary" + std::to_string(i), s.Boundary[i], 0));
    for (int i = 0; i < StretchInfo::MaxAreas; ++i)
        b.push_back(FloatSetting("Stretch" + std::to_string(i), s.Stretch[i],
                                 StretchInfo::MinFactor, StretchInfo::MaxFactor));
    return b;
}

} // namespace

void StretchInfo::LoadStretchSettings()
{
    Reset();
    ReadSettings(Bindings(*this));
    NArea = AreaCount();
}

void StretchInfo::SaveStretchSettings() const
{
    StretchInfo copy = *this;
    WriteSettings(Bindings(copy));
}

namespace {

void AppendBytes(std::vector<unsigned char>& bytes, const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + 4);
}

} // namespace

int StretchInfo::ReadStretchBlock(platform::BinaryFile& file)
{
    // Until a load marks it as its own, no block is kept for saving.
    StoredBytes.clear();
    StoredNZ = -1;
    std::vector<unsigned char> bytes;
    std::int32_t n = 0;
    if (!file.ReadInt32(n) || n < 0)
        return 0;
    AppendBytes(bytes, &n);
    // An empty table has nothing to apply; the record keeps its areas and the trailer goes on.
    if (n == 0) {
        StoredBytes = std::move(bytes);
        return 1;
    }
    int boundary[MaxAreas] = {};
    float stretch[MaxAreas] = {};
    // A hostile count is bounded by the file: the loop ends at the first short read.
    for (std::int64_t i = 0; i < n; ++i) {
        std::int32_t b = 0;
        float s = 0;
        if (!file.ReadInt32(b) || !file.ReadFloat(s))
            return 0;
        AppendBytes(bytes, &b);
        AppendBytes(bytes, &s);
        if (i < MaxAreas) {
            boundary[i] = b;
            stretch[i] = s;
        } else {
            // Areas beyond the fifth join it, so the drawn depth range is kept.
            boundary[MaxAreas - 1] = static_cast<int>(std::clamp<long long>(
                static_cast<long long>(boundary[MaxAreas - 1]) + b, INT32_MIN, INT32_MAX));
        }
    }
    NArea = std::min<int>(n, MaxAreas);
    for (int i = 0; i < MaxAreas; ++i) {
        Boundary[i] = i < NArea ? boundary[i] : 0;
        Stretch[i] = i < NArea ? stretch[i] : stretch[NArea - 1];
    }
    StoredBytes = std::move(bytes);
    return 1;
}

void StretchInfo::RememberStoredBlock(int nz)
{
    if (StoredBytes.empty())
        return;
    StoredNZ = nz;
    StoredNArea = NArea;
    std::memcpy(StoredBoundary, Boundary, sizeof Boundary);
    std::memcpy(StoredStretch, Stretch, sizeof Stretch);
}

bool StretchInfo::IsAsLoaded(int nz) const
{
    // Bit for bit, so a NaN factor read from the file still counts as unchanged.
    return StoredNZ >= 0 && nz == StoredNZ && NArea == StoredNArea &&
           std::memcmp(Boundary, StoredBoundary, sizeof Boundary) == 0 &&
           std::memcmp(Stretch, StoredStretch, sizeof Stretch) == 0;
}

bool StretchInfo::WriteStretchBlock(platform::BinaryFile& file, int nz) const
{
    if (IsAsLoaded(nz))
        return file.Write(StoredBytes.data(), StoredBytes.size());
    return WriteStretchBlock(file);
}

bool StretchInfo::WriteStretchBlock(platform::BinaryFile& file) const
{
    int n = AreaCount();
    bool ok = file.WriteInt32(n);
    for (int i = 0; i < n; ++i)
        ok = file.WriteInt32(Boundary[i]) && file.WriteFloat(Stretch[i]) && ok;
    return ok;
}

int StretchInfo::ReadLayerThickness(platform::BinaryFile& file, int count, float cellSize)
{
    LayerThickness.clear();
    std::int32_t flag = 0;
    std::vector<float> thickness;
    const bool read = ReadFDThicknessBlock(file, count, flag, thickness).empty();
    if (flag != 1 || count < 1)
        return 0;
    NArea = 1;
    if (!read)
        return 0;
    LayerThickness = std::move(thickness);

    Stretch[0] = LayerThickness[0] / cellSize;
    Boundary[0] = 1;
    for (int i = 1; i < count; ++i) {
        float t = LayerThickness[i];
        float prev = LayerThickness[i - 1];
        bool same = t == prev; // a NaN never equals anything, so it starts a new run
        if (!same && NArea < MaxAreas) {
            ++NArea;
            Stretch[NArea - 1] = t / cellSize;
            Boundary[NArea - 1] = 1;
        } else {
            // Further runs beyond the fifth are merged into it.
            ++Boundary[NArea - 1];
        }
    }
    for (int i = NArea; i < MaxAreas; ++i) {
        Boundary[i] = 0;
        Stretch[i] = Stretch[NArea - 1];
    }
    return 1;
}

void StretchInfo::TruncateAreas(int total)
{
    int n = AreaCount();
    long long a = 0;
    for (int i = 0; i < n; ++i) {
        NArea = i + 1;
        long long b = a + Boundary[i];
        if (total < b) {
            Boundary[i] = static_cast<int>(total - a);
            return;
        }
        a = b;
    }
}

float StretchInfo::StretchedHeight(float rowHeight) const
{
    float h = 0;
    for (int i = 0; i < AreaCount(); ++i)
        h += static_cast<float>(Boundary[i]) * rowHeight * Stretch[i];
    return h;
}

void CDlgStretch::Describe(platform::Form& form)
{
    form.caption = "Set Z axis stretch";
    // The fields carry no labels; the table headings only say which is which.
    form.BeginGrid({"0", "1", "2", "3"}, {"Stretch", "Cells"});
    for (int i = 0; i < 4; ++i) {
        form.Float("", Stretch[i]);
        form.Int("", Boundary[i]);
    }
}

std::string CDlgStretch::Refusal() const
{
    for (int i = 0; i < 4; ++i) {
        const std::string area = " of area " + std::to_string(i);
        if (!(Stretch[i] >= StretchInfo::MinFactor && Stretch[i] <= StretchInfo::MaxFactor))
            return platform::ValueRefusal("The stretch" + area,
                                          "lie between " +
                                              platform::LimitText(StretchInfo::MinFactor) +
                                              " and " + platform::LimitText(StretchInfo::MaxFactor),
                                          Stretch[i]);
        if (Boundary[i] < 0)
            return platform::ValueRefusal("The cells" + area, "be 0 or more", Boundary[i]);
    }
    return {};
}

namespace {

// Metres per unit of a length axis; 0 for a unit that is not a length Kalder knows.
double LengthMetres(const std::string& unit)
{
    return unit == "m" ? 1.0 : unit == "km" ? 1000.0 : 0.0;
}

// StepX over StepZ as lengths: in one unit, or both in metres or kilometres; 0 where they cannot
// be compared (degrees against km, milliseconds against metres, a step that is no length).
double StepRatio(const CData3D& v)
{
    if (!(v.StepX > 0 && v.StepZ > 0 && std::isfinite(v.StepX) && std::isfinite(v.StepZ)))
        return 0;
    double ratio = 0;
    if (v.UnitX == v.UnitZ)
        ratio = double(v.StepX) / double(v.StepZ);
    else if (LengthMetres(v.UnitX) > 0 && LengthMetres(v.UnitZ) > 0)
        ratio = double(v.StepX) * LengthMetres(v.UnitX) / (double(v.StepZ) * LengthMetres(v.UnitZ));
    return ratio > 0 && std::isfinite(ratio) ? ratio : 0;
}

} // namespace

double StretchRowScale(const CData3D& volume)
{
    const double ratio = StepRatio(volume);
    return ratio > 0 ? ratio : 1.0;
}

float StretchedRowThickness(const CData3D& volume, float factor)
{
    const double ratio = StepRatio(volume);
    if (ratio > 0 && volume.UnitX == volume.UnitZ)
        return volume.StepX * factor;
    if (ratio > 0)
        return static_cast<float>(double(volume.StepZ) * ratio * double(factor));
    return volume.StepZ * factor;
}

Outcome RunStretchZDirection(CData3D& volume)
{
    volume.Stretch->StretchOn = volume.Stretch->StretchOn == 0 ? 1 : 0;
    Outcome done;
    done.Repaint = true;
    return done;
}

bool IsStretchZDirectionChecked(const CData3D& volume)
{
    return volume.Stretch->StretchOn == 1;
}

SetupStretchOptions StretchOptionsOf(const CData3D& volume)
{
    const StretchInfo& s = *volume.Stretch;
    SetupStretchOptions options;
    for (int i = 0; i < 4; ++i) {
        options.Stretch[i] = s.Stretch[i];
        options.Boundary[i] = s.Boundary[i];
    }
    return options;
}

Outcome RunSetupStretch(CData3D& volume, const SetupStretchOptions& options)
{
    StretchInfo& s = *volume.Stretch;
    for (int i = 0; i < 4; ++i) {
        s.Stretch[i] = options.Stretch[i];
        s.Boundary[i] = options.Boundary[i];
    }
    // The areas the dialog fills are the areas in use: otherwise a second area entered on a
    // record of one area would never be drawn. A fifth area, which only files bring and the
    // dialog does not show, stays while it holds cells.
    int used = 1;
    for (int i = 0; i < 4; ++i)
        if (s.Boundary[i] > 0)
            used = i + 1;
    if (s.AreaCount() == StretchInfo::MaxAreas && s.Boundary[StretchInfo::MaxAreas - 1] > 0)
        used = StretchInfo::MaxAreas;
    s.NArea = used;
    Outcome done;
    done.Repaint = true;
    return done;
}

Outcome RunReadStretchInformation(CData3D& volume)
{
    volume.bReadStretchInfo = volume.bReadStretchInfo != 1 ? 1 : 0;
    WriteSettingInt("bReadStretchInfo", volume.bReadStretchInfo);
    return {};
}

bool IsReadStretchInformationChecked(const CData3D& volume)
{
    return volume.bReadStretchInfo != 0;
}
