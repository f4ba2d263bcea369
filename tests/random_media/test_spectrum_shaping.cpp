// The shaping of the noise spectrum, whichever kernel the processor gets, rounds every cell as
// the cell-by-cell formula does: squares and sum in float, both roots in double, the magnitude
// and the products as float. Rebuilt here from the two scratch spectra the synthesis leaves.
#include "RandomMediaTestSupport.h"

#include "numeric/Allocation.h"
#include "random_media/Correlation.h"
#include "random_media/Utility.h"
#include "spectral/Fft.h"
#include "support/TestServices.h"
#include "support/VolumeBuilders.h"
#include "volume/Data3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace {

std::vector<float> ReadFloats(const char* path, std::size_t count)
{
    std::vector<float> values(count);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(count * sizeof(float)));
    EXPECT_TRUE(in.good()) << path;
    return values;
}

} // namespace

// Rows of several vectors of eight cells, and a model spectrum of magnitudes over many orders.
TEST(VonKarmanNoise3D, ShapedSpectrumBitForBitAsTheCellFormula)
{
    rm_test::ScratchCwd cwd;
    testing_support::HeadlessServices services;
    testing_support::RecordingProgress progress;
    const int nx = 32, ny = 8, nz = 16;
    CData3DEx v;
    testing_support::FillConstant(v, nx, ny, nz, 0.0f);
    ASSERT_EQ(rm_test::NoiseShown(CorrelationVonKarman, nx, ny, nz, v.Values, 1, 2, 1, 4, 3, 6,
                                  0.1f, 0.3f, 0, 0, progress),
              1);
    const std::size_t cells = static_cast<std::size_t>(nx) * ny * nz;
    const std::vector<float> noise = ReadFloats("RandomModel.dat", 2 * cells);
    const std::vector<float> model = ReadFloats("AutoCorrelationModel.dat", 2 * cells);

    float*** re = f3tensor(0, nz, 0, ny, 0, nx);
    float*** im = f3tensor(0, nz, 0, ny, 0, nx);
    std::size_t row = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y, row += 2 * static_cast<std::size_t>(nx))
            for (int x = 0; x < nx; ++x) {
                const float cr = model[row + x], ci = model[row + nx + x];
                const float power = cr * cr + ci * ci;
                const double a = std::sqrt(static_cast<double>(std::sqrt(power)));
                re[z][y][x] = static_cast<float>(noise[row + x] * a);
                im[z][y][x] = static_cast<float>(noise[row + nx + x] * a);
            }
    ASSERT_EQ(Fft3DInverse(nx, ny, nz, re, im), 1);
    CUtility utility;
    const float s = static_cast<float>(std::sqrt(utility.Variance3D(nx, ny, nz, re)));
    ASSERT_GT(s, 0.0f);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ASSERT_EQ(v.Values[z][y][x], re[z][y][x] / s) << z << " " << y << " " << x;
    FreeTensor3(re, 0, nz, 0, ny, 0, nx);
    FreeTensor3(im, 0, nz, 0, ny, 0, nx);
}
