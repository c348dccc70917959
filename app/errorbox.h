#pragma once

// The one error box: a failure's message shown to the user in a modal box, its text fitted
// to the screen (errortext.h).

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

class QDialogButtonBox;
class QKeyEvent;
class QLabel;
class QShowEvent;

// A message box of the program's own, arranged and sized as Qt's message boxes are: the
// caption "Orvane", the critical icon, the message as plain text fitted to the screen's
// available area, and a single OK button, which has the focus. Return, Space and Escape
// close it; a key that is the button's mnemonic presses it with or without Alt; Ctrl+C
// copies the whole message, never the text as shown. A screen reader meets an alert whose
// label reads as the text on screen does, and the OK button.
// Components: "Icon" and "Message" (labels), "Buttons" (the button box).
class ErrorBox : public QDialog
{
    Q_OBJECT

public:
    // Builds the box for a message as shown (with its full stop), owned by `owner`.
    ErrorBox(const QString &message, QWidget *owner);

    const QString &Message() const { return message_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FitToScreen(QWidget *owner);

    QString message_;
    QLabel *text_;
    QDialogButtonBox *buttons_;
};

// Builds the error box for a failure's message without showing it: the message with its
// full stop, application-modal over the active window, or over the program's window when
// none of its windows is active.
std::unique_ptr<ErrorBox> CreateErrorBox(const std::string &message);

// Shows the error box and returns when it is dismissed, with the window and the field
// that were active before active again.
void ShowErrorBox(const std::string &message);
