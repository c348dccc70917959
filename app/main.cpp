#include "accessibletree.h"
#include "display.h"
#include "numberrules.h"
#include "regionalsettings.h"
#include "shell.h"
#include "tform1.h"

namespace {

// The program takes no command-line arguments, and neither does Qt on its behalf
// (-style, -platform, -geometry...): it is shown the program's name only.
int argumentCount = 1;
char programName[] = "orvane";
char *arguments[] = {programName, nullptr};

// Set for the program's own process before Qt starts, each unless the person who started it
// set it: Qt reads both while it starts, and GTK when Qt's GTK theme loads it.
void SetQtEnvironment()
{
    const auto setUnlessGiven = [](const char *name, const QByteArray &value) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    };
    // Qt's own bridge gives the window to screen readers. GTK, which Qt's GTK theme loads in
    // a GNOME session, would start a bridge of its own that knows no window: a second,
    // empty application of the same process on the accessibility bus.
    setUnlessGiven("NO_AT_BRIDGE", "1");
    // The window draws without OpenGL; Qt's X platform would otherwise probe GLX, loading
    // the GL driver and its compiler, before the first drawing. "none" is a Qt detail: the
    // xcb plugin then loads no GL integration (qxcbconnection.cpp, Qt 6.4 and 6.8).
    setUnlessGiven("QT_XCB_GL_INTEGRATION", "none");
}

} // namespace

int main(int, char **)
{
    if (!DisplayAnswers())
        return 1;
    SetDecimalSeparator(RegionalDecimalSeparator());
    SetQtEnvironment();

    QApplication app(argumentCount, arguments);
    SetUpApplication(app);

    TForm1 Form1;
    MakeAudible(Form1);
    Form1.show();
    app.exec();

    return 0;
}
