#pragma once
// The plane stepper of the toolbar: a slider and a spin box over the planes of the section kind
// on screen, and the coordinate of the plane shown.

#include <functional>

class CKalderView;
class QLabel;
class QSlider;
class QSpinBox;
class QToolBar;

class PlaneStepper {
public:
    // Adds the stepper to toolbar; go(index) is called when the user moves to another plane.
    PlaneStepper(QToolBar& toolbar, std::function<void(int)> go);
    // Brings range, position and label up to the view.
    void Update(const CKalderView& view);
    QSlider* Slider() const { return slider; }
    QSpinBox* Spin() const { return spin; }

private:
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QLabel* label = nullptr;
};
