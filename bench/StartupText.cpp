// Start-up context, not a floor: the floor's empty window plus one label.
// The first text on screen brings in the font stack (fontconfig, FreeType,
// HarfBuzz); this shows how much of the console's start-up that alone costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "ShownStamp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(734, 424);
    auto* label = new QLabel(QStringLiteral("Sale Transaction"), &window);
    label->move(8, 8);
    new bench::ShownStamp(&window);
    window.show();
    return QApplication::exec();
}
