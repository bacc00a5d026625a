#pragma once
// Watches for the modal message box that an action opens, reads what it
// shows and closes it, so the real error box can be tested without a hand
// on the keyboard.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace toolkit_test {

struct ShownBox {
    bool shown = false;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::TextFormat boxFormat = Qt::AutoText;
    // The label that draws the message, as it is set up to draw it.
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
};

// Runs `action`; the first message box it opens is read and closed. A box
// that does not appear within a few seconds leaves `shown` false.
inline ShownBox WhileBoxOpens(const std::function<void()>& action) {
    ShownBox seen;
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (clock.elapsed() > 5000) watch.stop();
            return;
        }
        watch.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.boxFormat = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelText = label->text();
            seen.labelFormat = label->textFormat();
        }
        box->done(QMessageBox::Ok);
    });
    watch.start();
    action();
    watch.stop();
    return seen;
}

}  // namespace toolkit_test
