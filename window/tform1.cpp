/*
 * Connects six edit fields to the vector calculation and shows its two output lines in labels.
 * Changing a field replaces the result with a prompt; activating the window, clicking a field or
 * pressing Enter reads all six fields again and recalculates. The numbers live in one module-level
 * object, so every instance of the window would share them.
 */
#include "tform1.h"

#include "numberrules.h"
#include "recalculation.h"
#include "ui_tform1.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>

#include <array>
#include <string>
#include <string_view>

namespace {

// The recalculation's working values belong to the window's module, not to the window,
// and live until the program ends.
WorkingValues workingValues;

} // namespace

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    FinishLoading();
    SetBounds(204, 110, 235, 177);

    OnActivate = [this] { FormActivate(); };

    // Assigned after setupUi() has created the fields, so texts set during setup do not reach
    // these handlers.
    ui->Edit1->OnChange = [this] { Edit1Change(); };
    ui->Edit2->OnChange = [this] { Edit2Change(); };
    ui->Edit3->OnChange = [this] { Edit3Change(); };
    ui->Edit4->OnChange = [this] { Edit4Change(); };
    ui->Edit5->OnChange = [this] { Edit5Change(); };
    ui->Edit6->OnChange = [this] { Edit6Change(); };

    ui->Edit1->OnClick = [this] { Edit1Click(); };
    ui->Edit2->OnClick = [this] { Edit2Click(); };
    ui->Edit3->OnClick = [this] { Edit3Click(); };
    ui->Edit4->OnClick = [this] { Edit4Click(); };
    ui->Edit5->OnClick = [this] { Edit5Click(); };
    ui->Edit6->OnClick = [this] { Edit6Click(); };

    ui->Edit1->OnKeyPress = [this](char32_t key) { Edit1KeyPress(key); };
    ui->Edit2->OnKeyPress = [this](char32_t key) { Edit2KeyPress(key); };
    ui->Edit3->OnKeyPress = [this](char32_t key) { Edit3KeyPress(key); };
    ui->Edit4->OnKeyPress = [this](char32_t key) { Edit4KeyPress(key); };
    ui->Edit5->OnKeyPress = [this](char32_t key) { Edit5KeyPress(key); };
    ui->Edit6->OnKeyPress = [this](char32_t key) { Edit6KeyPress(key); };

    AddCopyResultShortcut();

    ui->Edit1->SetFocus();
}

// Defined here, where ui_tform1.h is included, because destroying the unique_ptr needs the
// complete Ui::TForm1.
TForm1::~TForm1() = default;

void TForm1::Calculate()
{
    // These strings own the UTF-8 bytes that the views below point into, so they must live until
    // Recalculate() returns.
    const std::array<std::string, 6> texts = {
        ui->Edit1->text().toStdString(), ui->Edit2->text().toStdString(), ui->Edit3->text().toStdString(),
        ui->Edit4->text().toStdString(), ui->Edit5->text().toStdString(), ui->Edit6->text().toStdString(),
    };
    std::array<std::string_view, 6> fieldTexts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        fieldTexts[i] = texts[i];

    // If a field cannot be read this throws before either label is set, so both keep their
    // captions.
    const OutputLines lines = Recalculate(fieldTexts, DecimalSeparator(), workingValues);
    ui->Label10->SetCaption(QString::fromStdString(lines.result));
    ui->Label11->SetCaption(QString::fromStdString(lines.note));
}

QKeySequence TForm1::CopyResultShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
}

void TForm1::AddCopyResultShortcut()
{
    auto *shortcut = new QShortcut(CopyResultShortcut(), this);
    // Copies whatever the label shows at that moment, which may be the prompt instead of a result.
    connect(shortcut, &QShortcut::activated, this,
            [this] { QGuiApplication::clipboard()->setText(ui->Label10->Caption()); });
}

void TForm1::FormActivate()
{
    Calculate();
}

// Takes the old result off the screen as soon as an input differs from the one it was computed
// from.
void TForm1::ShowPrompt()
{
    ui->Label10->SetCaption(QStringLiteral("PRESS ENTER"));
    ui->Label11->SetCaption(QStringLiteral(" "));
}

void TForm1::Edit1Change()
{
    ShowPrompt();
}
void TForm1::Edit2Change()
{
    ShowPrompt();
}
void TForm1::Edit3Change()
{
    ShowPrompt();
}
void TForm1::Edit4Change()
{
    ShowPrompt();
}
void TForm1::Edit5Change()
{
    ShowPrompt();
}
void TForm1::Edit6Change()
{
    ShowPrompt();
}

void TForm1::Edit1Click()
{
    Calculate();
}
void TForm1::Edit2Click()
{
    Calculate();
}
void TForm1::Edit3Click()
{
    Calculate();
}
void TForm1::Edit4Click()
{
    Calculate();
}
void TForm1::Edit5Click()
{
    Calculate();
}
void TForm1::Edit6Click()
{
    Calculate();
}

void TForm1::CalculateOnEnter(char32_t key, TEdit *next)
{
    if (key != kEnterKey)
        return;
    // Calculation comes before the focus change: when it throws, the focus stays in the field
    // where Enter was pressed.
    Calculate();
    next->SetFocus();
}

void TForm1::Edit1KeyPress(char32_t key)
{
    CalculateOnEnter(key, ui->Edit2);
}
void TForm1::Edit2KeyPress(char32_t key)
{
    CalculateOnEnter(key, ui->Edit3);
}
void TForm1::Edit3KeyPress(char32_t key)
{
    CalculateOnEnter(key, ui->Edit4);
}
void TForm1::Edit4KeyPress(char32_t key)
{
    CalculateOnEnter(key, ui->Edit5);
}
void TForm1::Edit5KeyPress(char32_t key)
{
    CalculateOnEnter(key, ui->Edit6);
}
void TForm1::Edit6KeyPress(char32_t key)
{
    // The last field leads back to the first, so repeated Enter cycles through all six.
    CalculateOnEnter(key, ui->Edit1);
}
