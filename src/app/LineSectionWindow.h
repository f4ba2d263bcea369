#pragma once
// A section along a line in a window of its own: drawn by the slice renderer with the colours
// and range of the main picture, exportable as a picture (PNG, PDF, SVG) and as text data.

#include "plot/DrawingParameter.h"
#include "render/DrawSlice.h"
#include "render/LineSection.h"

#include <QWidget>

#include <memory>

class LineSectionWindow : public QWidget {
    Q_OBJECT
public:
    // settings: the main picture's drawn settings (its colour range is kept); state: its view
    // state (colour mode, km labels).
    LineSectionWindow(std::unique_ptr<LineSection> section, const CPlotSettings& settings,
                      const SliceViewState& state, std::string folder, QWidget* parent = nullptr);
    const LineSection& Section() const { return *section; }
    // The picture as the window shows it, widthPixels wide for a PNG; false with the reason.
    bool ExportPicture(const QString& path, int widthPixels, QString* error = nullptr);
    bool SaveData(const QString& path, QString* error = nullptr);
    // Paints the section on painter's device, client in device pixels.
    void Paint(QPainter& painter, QRectF client, double dotsPerMmX, double dotsPerMmY);

private:
    void AskExportPicture();
    void AskSaveData();
    SliceViewState ViewState(const platform::Rect& client) const;
    std::unique_ptr<LineSection> section;
    CPlotSettings settings;
    SliceViewState state;
    CDrawingParameter layout;
    std::string folder;
    QWidget* canvas = nullptr;
};
