#pragma once

// The controls the window is built from, on top of Qt Widgets: a form that reports its
// first activation, a field and a label with the behaviour the window relies on, and the
// one place where an event reaches its handler.
//
// Handlers are plain callables set by the form that owns the control. Qt never calls them
// itself: the controls dispatch to them through DispatchEvent, so a failure raised in a
// handler is reported there and never unwinds through Qt's code.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>

using TNotifyEvent = std::function<void()>;
using TKeyPressEvent = std::function<void(char32_t key)>;

// The character OnKeyPress reports for Enter, the main key and the keypad's alike.
inline constexpr char32_t kEnterKey = 13;

// Runs a handler. A std::exception it throws goes to ReportError with its what(); any
// other exception is reported with an empty message. Returns false when the handler
// failed, so the caller can skip what the event would otherwise do.
bool DispatchEvent(const TNotifyEvent &handler);

// The window.
class TForm : public QWidget
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    // Runs once, when the window first becomes the active window, after the activation
    // has settled. Later activations (back from another program, after a message box
    // closes) do not run it.
    TNotifyEvent OnActivate;

protected:
    // Places the window's frame at left, top, and gives it the client area that the outer
    // size leaves inside the classic sizeable frame (4-pixel borders all round, a 19-pixel
    // caption under the top one): 235 x 177 -> 227 x 150, in logical pixels, which follow
    // the screen's scale. The frame is whatever the window manager draws, or none; it
    // never changes the client area, which also never gets smaller than what holds every
    // component at its place. So the window is shown once, at its final size.
    void SetBounds(int left, int top, int width, int height);

    // Call once the layout has been loaded. Font sizes in the layout are points at the
    // design resolution of 96 dots per inch; they become pixel heights (10 pt -> 13 px,
    // 8 pt -> 11 px), which scale with the screen like every other size of the window.
    // Then the labels size themselves to their texts.
    void FinishLoading();

    bool event(QEvent *event) override;

private:
    bool activated_ = false;
};

// A single-line field without a length limit. The whole text is selected when the field
// gets the focus from the keyboard (Tab, Shift+Tab: QLineEdit's own rule, or SetFocus),
// not when a click gives it.
class TEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

    // Any change of the text, also one that leaves it as it was (typing over a selection
    // with the same text, pasting it, undoing). Set after the initial text is loaded.
    TNotifyEvent OnChange;
    // The primary button pressed and released inside the field; runs after the field has
    // the focus and has handled the release itself.
    TNotifyEvent OnClick;
    // Each character a key press types, before the field handles the key; Enter reports
    // kEnterKey. When the handler fails the key is consumed and the field never sees it.
    TKeyPressEvent OnKeyPress;

    // Gives the field the focus as the keyboard does: its whole text is selected.
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool primaryPressed_ = false;
};

// A one-line label that sizes itself to its text. Its accessible name is its text, so a
// screen reader reads what it shows.
//
// A label whose text is selectable by mouse (textInteractionFlags) offers "Copy" on its
// context menu: the selection, or the whole text when nothing is selected, goes to the
// clipboard. It still never takes the focus, so the field that has it keeps it, with its
// selection, and Tab never stops at the label.
class TLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);

signals:
    // Each SetCaption, also one that leaves the text as it was.
    void CaptionSet();

public:
    // What Copy puts on the clipboard: the selection, else the whole text.
    QString CopiedText() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
