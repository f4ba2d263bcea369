/*
 * Builds the toolbar's plane controls and keeps them in step with the view. The constructor adds a
 * slider, a spin box and a coordinate label, and sends both inputs through one filter to go.
 * Update sets their ranges and values with signals blocked, so only the user's moves reach go.
 */
#include "PlaneStepper.h"

#include "shell/KalderView.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>

#include <algorithm>

PlaneStepper::PlaneStepper(QToolBar& toolbar, std::function<void(int)> go)
{
    toolbar.addSeparator();
    toolbar.addWidget(new QLabel(" Plane "));
    slider = new QSlider(Qt::Horizontal);
    slider->setMinimumWidth(160);
    slider->setToolTip("Plane index");
    toolbar.addWidget(slider);
    spin = new QSpinBox;
    spin->setToolTip("Plane index");
    toolbar.addWidget(spin);
    label = new QLabel;
    label->setMinimumWidth(140);
    toolbar.addWidget(label);
    // Both controls end here; go runs only when the index differs from the volume's current plane,
    // so a value that is already shown calls nothing.
    auto step = [go](int index) {
        if (index != theVolume().PlaneIndex)
            go(index);
    };
    QObject::connect(slider, &QSlider::valueChanged, &toolbar, step);
    QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), &toolbar, step);
}

void PlaneStepper::Update(const CKalderView& view)
{
    const CData3DEx& v = theVolume();
    // With no planes the range becomes 0 to 0 and both controls are disabled, rather than given a
    // maximum of -1.
    const int last = std::max(view.PlaneCount() - 1, 0);
    const QSignalBlocker a(slider), b(spin);
    slider->setRange(0, last);
    spin->setRange(0, last);
    slider->setValue(v.PlaneIndex);
    spin->setValue(v.PlaneIndex);
    const bool any = view.PlaneCount() > 0;
    slider->setEnabled(any);
    spin->setEnabled(any);
    static const char* axis[3] = {"Z", "Y", "X"};
    // The clamp keeps the lookup in the three-entry axis table in range, whatever PlaneKind holds.
    const int kind = std::clamp(v.PlaneKind, 0, 2);
    const std::string& unit = kind == PlaneZ ? v.UnitZ : kind == PlaneY ? v.UnitY : v.UnitX;
    label->setText(
        any ? QString(" %1 = %2 %3")
                  .arg(axis[kind])
                  .arg(static_cast<double>(view.PlaneCoordinate(v.PlaneIndex)), 0, 'g', 7)
                  .arg(QString::fromStdString(unit))
            : QString());
}
