#pragma once

// The one window of Orvane: the from-point in Edit1..Edit3, the to-point in Edit4..Edit6,
// the result line Label10 and the note line Label11 under them.
//
// When it recalculates:
//   the first activation, a click in a field, Enter in a field   -> Calculate
//   any change of a field's text                                  -> "PRESS ENTER", " "
// Enter then moves the focus on (Edit1 -> Edit2 ... Edit6 -> Edit1) with the whole text
// selected; Tab and Shift+Tab walk the same ring and never recalculate.
// A failed recalculation is reported and changes nothing: both lines stay, the focus
// stays, and the Enter that started it never reaches the field.

#include "controls.h"

#include <QKeySequence>

#include <memory>

namespace Ui {
class TForm1;
}

class TForm1 : public TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Reads Edit1..Edit6, sets the result line and then the note line:
    //   all "0"                     -> "NO VECTOR - SAME POINT", " "
    //   Edit4 "3", the others "0"   -> "VECTOR = (1.00/0.00/0.00)", "Rounded To 2 Decimal Places"
    // Throws ConversionError for the first field (in that order) that is not a number and
    // OverflowError for a value beyond the double range; the lines are then unchanged.
    // Only event handlers call it, through the controls' dispatch.
    void Calculate();

    // The shortcut that copies the whole result line, from whichever field has the focus:
    // Ctrl+Shift+C. Ctrl+C in a field still copies the field's selection.
    static QKeySequence CopyResultShortcut();

private:
    void FormActivate();

    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void Edit5Change();
    void Edit6Change();

    void Edit1Click();
    void Edit2Click();
    void Edit3Click();
    void Edit4Click();
    void Edit5Click();
    void Edit6Click();

    void Edit1KeyPress(char32_t key);
    void Edit2KeyPress(char32_t key);
    void Edit3KeyPress(char32_t key);
    void Edit4KeyPress(char32_t key);
    void Edit5KeyPress(char32_t key);
    void Edit6KeyPress(char32_t key);

    void AddCopyResultShortcut();
    void ShowPrompt();
    void CalculateOnEnter(char32_t key, TEdit *next);

    const std::unique_ptr<Ui::TForm1> ui;
};
