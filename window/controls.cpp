#include "controls.h"

#include "errorreporter.h"
#include "numberrules.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QMenu>
#include <QMouseEvent>

#include <climits>
#include <exception>
#include <string>
#include <utility>

bool DispatchEvent(const TNotifyEvent &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        ReportError(e.what());
    } catch (...) {
        ReportError(std::string());
    }
    return false;
}

namespace {

// The layout names the fonts the window was designed with; where they are missing, free
// fonts of the same shape take their place.
void InstallFontSubstitutes()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue")});
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(installed);
}

// The sizeable frame the window's outer size was designed with: 4-pixel borders, and a
// 19-pixel caption under the top one.
constexpr QMargins kClassicFrame(4, 23, 4, 4);

} // namespace

TForm::TForm(QWidget *parent)
    : QWidget(parent)
{
    InstallFontSubstitutes();
}

void TForm::FinishLoading()
{
    // Points at the design resolution of 96 dots per inch, rounded as the design did.
    QList<QWidget *> widgets = findChildren<QWidget *>();
    widgets.prepend(this);
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget->testAttribute(Qt::WA_SetFont) || widget->font().pointSizeF() <= 0)
            continue;
        QFont font = widget->font();
        font.setPixelSize(qRound(font.pointSizeF() * 96 / 72));
        widget->setFont(font);
    }
    const QList<TLabel *> labels = findChildren<TLabel *>();
    for (TLabel *label : labels)
        label->SetCaption(label->Caption());
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    QRect components;
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children)
        components |= child->geometry();
    const QSize client = QSize(width - kClassicFrame.left() - kClassicFrame.right(),
                               height - kClassicFrame.top() - kClassicFrame.bottom())
                             .expandedTo(QSize(components.right() + 1, components.bottom() + 1));
    move(left, top);
    resize(client);
}

bool TForm::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // Qt is still activating the window here and gives the focus after this event;
        // the handler runs from the event loop once all of that is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (OnActivate)
                    DispatchEvent(OnActivate);
            },
            Qt::QueuedConnection);
    }
    return result;
}

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(INT_MAX);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            DispatchEvent(OnChange);
    });
}

void TEdit::SetFocus()
{
    // When the window is not active yet, the focus only arrives at activation, which
    // keeps the selection as it is; so select here as well.
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's decimal key types the regional separator, whatever the layout puts on
    // it: a German format on a US keyboard gives "1,5" from the keypad. Layouts put
    // KP_Decimal (Key_Period) or KP_Separator (Key_Comma) there.
    if ((event->modifiers() & Qt::KeypadModifier) && !event->text().isEmpty()
        && (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma)) {
        const char32_t separator = DecimalSeparator();
        const QString separatorText = QString::fromUcs4(&separator, 1);
        if (event->text() != separatorText) {
            QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                            event->nativeVirtualKey(), event->nativeModifiers(), separatorText, event->isAutoRepeat(),
                            static_cast<quint16>(event->count()), event->device());
            keyPressEvent(&typed);
            event->setAccepted(typed.isAccepted());
            return;
        }
    }

    if (OnKeyPress) {
        std::u32string typed;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            typed = kEnterKey;
        else
            typed = event->text().toStdU32String();
        for (const char32_t key : typed) {
            if (!DispatchEvent([&] { OnKeyPress(key); })) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        primaryPressed_ = true;
    QLineEdit::mousePressEvent(event);
}

void TEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like the first: its release clicks.
    if (event->button() == Qt::LeftButton)
        primaryPressed_ = true;
    QLineEdit::mouseDoubleClickEvent(event);
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !std::exchange(primaryPressed_, false))
        return;
    if (rect().contains(event->position().toPoint()) && OnClick)
        DispatchEvent(OnClick);
}

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
}

void TLabel::SetCaption(const QString &caption)
{
    setText(caption);
    setAccessibleName(caption);
    adjustSize();
    emit CaptionSet();
}

QString TLabel::CopiedText() const
{
    return hasSelectedText() ? selectedText() : text();
}

void TLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    // Shown without a nested event loop, and gone with the label if the window closes
    // while it is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("&Copy"), this, [this] { QGuiApplication::clipboard()->setText(CopiedText()); });
    menu->popup(event->globalPos());
    event->accept();
}
