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

// GTK, which Qt's GTK theme loads in a GNOME session, would start an accessibility bridge of
// its own that knows no window: a second, empty application of the same process on the
// accessibility bus. Qt's own bridge is the one that gives the window to screen readers.
// Set before Qt starts, and so before it can load GTK.
void KeepGtkBridgeOff()
{
    qputenv("NO_AT_BRIDGE", "1");
}

} // namespace

int main(int, char **)
{
    if (!DisplayAnswers())
        return 1;
    SetDecimalSeparator(RegionalDecimalSeparator());
    KeepGtkBridgeOff();

    QApplication app(argumentCount, arguments);
    SetUpApplication(app);

    TForm1 Form1;
    MakeAudible(Form1);
    Form1.show();
    app.exec();

    return 0;
}
