// The FD 3D model header: the one writer and the one parser agree over plain and stretched
// layouts, the bytes lie where the format puts them, and a file one byte off is refused.

#include "platform/BinaryFile.h"
#include "volume/FDLayout.h"
#include "volume/StretchInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

// The header written, then five components of cells, cell k of component c holding 100 c + k.
platform::MemoryFile ModelFile(const FDModelHeader& h)
{
    platform::MemoryFile file;
    EXPECT_EQ(WriteFDModelHeader(file, h), "");
    const std::int64_t cells = static_cast<std::int64_t>(h.NX) * h.NY * h.NZ;
    for (int c = 0; c < 5; ++c)
        for (std::int64_t k = 0; k < cells; ++k)
            file.WriteFloat(static_cast<float>(100 * c + k));
    file.pos = 0;
    return file;
}

template <class T> T At(const platform::MemoryFile& f, std::size_t offset)
{
    T v;
    std::memcpy(&v, f.data.data() + offset, sizeof v);
    return v;
}

} // namespace

TEST(FDLayout, WriterAndParsersAgreeOverPlainAndStretchedLayouts)
{
    const std::vector<FDModelHeader> layouts = {
        {1, 1, 1, 1, 1, 1, {}},
        {4, 3, 2, 50, 25.5f, 10, {}},
        {3, 2, 6, 10, 10, 10, {10, 10, 10, 20, 20, 40}}, // three areas: 3 x 1, 2 x 2, 1 x 4
        {2, 5, 1, 0.5f, 0.5f, 0.25f, {0.25f}},
    };
    for (const FDModelHeader& h : layouts) {
        SCOPED_TRACE(testing::Message() << h.NX << " x " << h.NY << " x " << h.NZ << ", "
                                        << h.Thickness.size() << " thicknesses");
        platform::MemoryFile file = ModelFile(h);
        // the bytes where the format puts them, read by hand
        const std::size_t values = 28 + 4 * h.Thickness.size();
        ASSERT_EQ(file.data.size(), values + 20u * h.NX * h.NY * h.NZ);
        EXPECT_EQ(At<std::int32_t>(file, 0), h.NX);
        EXPECT_EQ(At<std::int32_t>(file, 4), h.NY);
        EXPECT_EQ(At<std::int32_t>(file, 8), h.NZ);
        EXPECT_EQ(At<float>(file, 12), h.StepX);
        EXPECT_EQ(At<float>(file, 16), h.StepY);
        EXPECT_EQ(At<float>(file, 20), h.StepZ);
        EXPECT_EQ(At<std::int32_t>(file, 24), h.Thickness.empty() ? 0 : 1);
        for (std::size_t i = 0; i < h.Thickness.size(); ++i)
            EXPECT_EQ(At<float>(file, 28 + 4 * i), h.Thickness[i]);
        EXPECT_EQ(At<float>(file, values), 0.0f);
        EXPECT_EQ(At<float>(file, file.data.size() - 4), 400.0f + h.NX * h.NY * h.NZ - 1);

        // the whole-file parser
        FDModelHeader back;
        ASSERT_EQ(ReadFDModelLayout(file, back), "");
        const auto fields = [](const FDModelHeader& x) {
            return std::tuple(x.NX, x.NY, x.NZ, x.StepX, x.StepY, x.StepZ, x.Thickness);
        };
        EXPECT_EQ(fields(back), fields(h));
        EXPECT_EQ(back.ValuesOffset(), static_cast<std::int64_t>(values));
        EXPECT_EQ(file.Tell(), back.ValuesOffset());

        // the window's reader: extents, then the flag and block as the stretch record takes them
        file.pos = 0;
        FDModelHeader extents;
        ASSERT_EQ(ReadFDModelExtents(file, extents), "");
        StretchInfo stretch;
        const int stretched = stretch.ReadLayerThickness(file, extents.NZ, extents.StepX);
        EXPECT_EQ(stretched, h.Thickness.empty() ? 0 : 1);
        EXPECT_EQ(stretch.LayerThickness, h.Thickness);
        EXPECT_EQ(file.Tell(), back.ValuesOffset());

        // one byte short or long is no FD model; nor is a thickness count other than NZ
        file.data.pop_back();
        EXPECT_NE(ReadFDModelLayout(file, back), "");
        file.data.resize(file.data.size() + 2);
        EXPECT_NE(ReadFDModelLayout(file, back), "");
        FDModelHeader odd = h;
        odd.Thickness.assign(static_cast<std::size_t>(h.NZ) + 1, 1.0f);
        EXPECT_TRUE(FDModelHeaderBytes(odd).empty());
        EXPECT_NE(WriteFDModelHeader(file, odd), "");
    }
    // the stretched layout's areas, run-length encoded in units of StepX
    platform::MemoryFile file = ModelFile(layouts[2]);
    FDModelHeader extents;
    ASSERT_EQ(ReadFDModelExtents(file, extents), "");
    StretchInfo stretch;
    ASSERT_EQ(stretch.ReadLayerThickness(file, extents.NZ, extents.StepX), 1);
    ASSERT_EQ(stretch.NArea, 3);
    EXPECT_EQ(std::vector<int>(stretch.Boundary, stretch.Boundary + 3),
              (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(std::vector<float>(stretch.Stretch, stretch.Stretch + 3),
              (std::vector<float>{1, 2, 4}));
}
