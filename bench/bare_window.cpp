// The startup benchmark's baseline: a bare Qt window with Orvane's widgets, built from the
// same layout (its fields and labels as plain QLineEdit and QLabel), with no logic at all.

#include "ui_bare_tform1.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::TForm1 ui;
    ui.setupUi(&window);
    window.move(204, 110);
    window.show();
    return app.exec();
}
