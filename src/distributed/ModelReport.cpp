/*
 * Formats the model report from statistics of u already reduced over all processes and from the
 * profile columns gathered on one process. ModelReportText builds the whole text, and
 * WriteModelReport only passes that text to the report file in one write.
 */
#include "distributed/ModelReport.h"

#include "distributed/ModelLayout.h"
#include "platform/TextFile.h"
#include "random_media/Utility.h"

#include <cmath>

std::string ModelReportText(const ModelStatistics& stats, int nz,
                            const std::vector<float>& vsProfile, const std::vector<float>& uProfile,
                            const CUtility& utility)
{
    using platform::Format;
    // This is the population variance: the sum of squared deviations divided by the number of
    // cells, kept in double.
    const double variance = stats.sumSquares / static_cast<double>(stats.count);
    // the first line is the variance rounded to float, as Variance3D returns it
    std::string text = Format("SD for all model = %f \n", std::sqrt(static_cast<float>(variance)));
    text += Format("Average for all model = %f \n", stats.mean);
    for (int z = 0; z < nz; ++z) {
        text += Format("%d", z);
        for (int line = 0; line < ProfileLines::Count; ++line) {
            const std::size_t at = static_cast<std::size_t>(line) * nz + z;
            text += Format(" %f %f", vsProfile[at], uProfile[at]);
        }
        text += " \n";
    }
    text += Format("Number of data=%lld \n", static_cast<long long>(stats.count));
    text += Format("Variance=%f \n", variance);
    // The square root is taken in double and only then rounded to float, whereas the first line
    // rounds the variance to float before taking its root.
    text += Format("SD=%f \n", static_cast<float>(std::sqrt(variance)));
    for (int line = 0; line < ProfileLines::Count; ++line)
        text +=
            Format("SD(VS)=%f\n", std::sqrt(utility.Variance1D(
                                      nz, vsProfile.data() + static_cast<std::size_t>(line) * nz)));
    for (int line = 0; line < ProfileLines::Count; ++line)
        text +=
            Format("SD(SD)=%f\n", std::sqrt(utility.Variance1D(
                                      nz, uProfile.data() + static_cast<std::size_t>(line) * nz)));
    return text;
}

void WriteModelReport(platform::TextFile& report, const ModelStatistics& stats, int nz,
                      const std::vector<float>& vsProfile, const std::vector<float>& uProfile,
                      const CUtility& utility)
{
    report.Write(ModelReportText(stats, nz, vsProfile, uProfile, utility));
}
