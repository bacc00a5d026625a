#pragma once
// The Qt backend's natives: each control is one widget, the form one
// top-level widget. Only the backend, its own tests and the benchmarks that
// measure Qt itself look through here; the console never does.
#include <QWidget>
#include <memory>

#include "toolkit/Controls.h"

namespace pcpos::toolkit {

struct TControl::Native {
    QWidget* widget = nullptr;  // owned: deleted with the control, children first
};

struct TForm::Native {
    std::unique_ptr<QWidget> window;
};

namespace qt {

// The control's widget as its Qt class (QLineEdit for a TEdit, ...).
template <class W = QWidget>
W* Widget(const TControl& control) {
    return qobject_cast<W*>(control.NativeControl().widget);
}

inline QWidget* Window(const TForm& form) { return form.NativeForm().window.get(); }

}  // namespace qt
}  // namespace pcpos::toolkit
