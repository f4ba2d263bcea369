/*
 * Names a model's report file and writes report text to it through an atomic temporary file.
 */
#include "random_media/ModelReportFile.h"

#include "platform/TextFile.h"

std::string ModelReportPath(const std::string& model)
{
    return model + ".report.txt";
}

std::string WriteReportFile(const std::string& path, const std::string& text)
{
    platform::AtomicTextFile report;
    std::string error;
    if (report.Create(path, &error)) {
        report.Write(text);
        if (report.Commit(&error))
            return {};
    }
    // A failure with no message still gives a non-empty reason.
    return error.empty() ? "it could not be written" : error;
}
