#include "random_media/Transforms.h"

#include "platform/Surface.h"
#include "spectral/Fft.h"

namespace {

// The transforms still write their pass texts on a surface (and poll the Ui): this one draws
// nothing and hands each text to the run's progress, the one place random media meets that
// interface. Once the transforms take a Progress themselves it goes away.
class StageTexts : public platform::Surface {
public:
    explicit StageTexts(platform::Progress& progress) : progress(progress) {}
    platform::Rect ClientRect() override { return {0, 0, 0, 0}; }
    platform::Point DeviceToLogical(platform::Point p) override { return p; }
    platform::Point LogicalToDevice(platform::Point p) override { return p; }
    platform::Pen SelectPen(const platform::Pen& pen) override { return pen; }
    platform::Brush SelectBrush(const platform::Brush& brush) override { return brush; }
    platform::FontDesc SelectFont(const platform::FontDesc& font) override { return font; }
    void Rectangle(int, int, int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void FillRect(const platform::Rect&, platform::Rgb) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void Polyline(const std::vector<platform::Point>&) override {}
    void TextOut(int, int, const std::string& text) override { progress.Stage(text); }
    void StretchImage(const platform::PixelImage&, int, int, int, int) override {}
    platform::Rgb WindowBackground() override { return platform::MakeRgb(255, 255, 255); }

private:
    platform::Progress& progress;
};

} // namespace

int Transform3D(int nx, int ny, int nz, float*** re, float*** im, int inverse,
                platform::Progress& progress)
{
    StageTexts texts(progress);
    return Fft3D(nx, ny, nz, re, im, inverse, texts);
}

int Transform3DPacked(int realNx, int ny, int nz, float*** re, float*** im, int inverse,
                      platform::Progress& progress)
{
    StageTexts texts(progress);
    return Fft3DPacked(realNx, ny, nz, re, im, inverse, texts);
}
