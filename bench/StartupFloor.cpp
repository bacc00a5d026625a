// Start-up floor: the least a Qt Widgets program does to show a window of the
// console's size, ending the same way as the candidate.
#include <QApplication>
#include <QWidget>

#include "ShownStamp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(734, 424);
    new bench::ShownStamp(&window);
    window.show();
    return QApplication::exec();
}
