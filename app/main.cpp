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

} // namespace

int main(int, char **)
{
    if (!DisplayAnswers())
        return 1;
    SetDecimalSeparator(RegionalDecimalSeparator());

    QApplication app(argumentCount, arguments);
    SetUpApplication(app);

    TForm1 Form1;
    MakeAudible(Form1);
    Form1.show();
    app.exec();

    return 0;
}
