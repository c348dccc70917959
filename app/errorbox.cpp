#include "errorbox.h"

#include "errortext.h"
#include "shell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// A screen reader announces an alert with its text as it comes up, where a dialog would
// wait to be explored.
QAccessibleInterface *AlertInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String(ErrorBox::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    return nullptr;
}

void InstallAlertInterface()
{
    // Asked before Qt's own factory, which the application object installed earlier.
    static const bool installed = [] {
        QAccessible::installFactory(AlertInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

// The window a box belongs to: the active one or, when a failing event came while no
// window of the program was active, the program's window, so that the box is still placed
// over it and gives the activation back to it.
QWidget *OwnerWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows)
        if (widget->isVisible() && !qobject_cast<ErrorBox *>(widget))
            return widget;
    return nullptr;
}

// Room around the box that its window frame takes: as much as the frame of the window it
// belongs to, which the window manager drew, or, with no window to go by, a title bar as the
// style draws one with a border around.
QSize FrameSize(const QWidget *owner, const QWidget *box)
{
    if (owner)
        return owner->frameGeometry().size() - owner->geometry().size();
    const QStyle *style = box->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, box);
    return {2 * border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box) + 2 * border};
}

} // namespace

ErrorBox::ErrorBox(const QString &message, QWidget *owner)
    : QDialog(owner, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
    , message_(message)
    , text_(new QLabel)
    , buttons_(new QDialogButtonBox(QDialogButtonBox::Ok))
{
    InstallAlertInterface();
    setObjectName(QStringLiteral("ErrorBox"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setWindowModality(Qt::ApplicationModal);

    // Arranged as Qt arranges its message boxes, so that the box looks like the desktop's
    // other message boxes: the icon at the top left, seven pixels and the layout's spacing
    // before the text, the button row below both. The text and the buttons become children
    // as the layout takes them in, after the icon, in the order a screen reader meets them.
    auto *grid = new QGridLayout(this);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon"));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                        .pixmap(QSize(iconSize, iconSize), devicePixelRatio()));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    // The 7 pixels are copied from QMessageBox's private layout, checked against Qt 6.4 and a 6.6+ source; may change.
    grid->addItem(new QSpacerItem(7, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);

    text_->setObjectName(QStringLiteral("Message"));
    text_->setTextFormat(Qt::PlainText);
    // Not selectable: a selection would copy the text as shown, and the text document
    // behind a selectable label takes several times as long to lay out.
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    grid->addWidget(text_, 0, 2);

    buttons_->setObjectName(QStringLiteral("Buttons"));
    buttons_->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons_, 2, 0, 1, grid->columnCount());
    grid->setSizeConstraint(QLayout::SetNoConstraint);

    FitToScreen(owner);
}

void ErrorBox::FitToScreen(QWidget *owner)
{
    ensurePolished();
    const QRect screen = (owner ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();

    // The room the box takes besides its text (icon, margins, button row), measured with the
    // text area as large as the screen, which neither the icon nor the button row outgrows.
    text_->setMinimumSize(screen.size());
    layout()->activate();
    const QSize chrome = layout()->totalMinimumSize() - screen.size();
    text_->setMinimumSize(0, 0);

    // The box keeps to the width below which it never wraps its text on its own (half the
    // screen, at most 500), and to the screen's height less its frame.
    // 500, 480, 1000, 1024, +50 are QMessageBox's private sizing, checked against Qt 6.4 and a 6.6+ source; may change.
    const int softLimit = std::min(screen.width() / 2, 500);
    const int height = screen.height() - chrome.height() - FrameSize(owner, this).height();
    const FittedMessage fitted = FitMessage(message_, text_->font(), softLimit - chrome.width(), height);
    text_->setText(fitted.lines);
    text_->setAccessibleName(fitted.visible);

    // Sized as Qt sizes its message boxes: a line that still comes out wider than the limit
    // lets the label wrap its words; the box is never narrower than its caption needs, up to
    // the width a box may take at most (the screen's on a small screen, else 480 pixels
    // less, at most 1,000).
    layout()->activate();
    int width = layout()->totalMinimumSize().width();
    if (width > softLimit) {
        text_->setWordWrap(true);
        layout()->activate();
        width = std::max(softLimit, layout()->totalMinimumSize().width());
    }
    const int hardLimit = screen.width() <= 1024 ? screen.width() : std::min(screen.width() - 480, 1000);
    const int captionWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) + 50;
    width = std::max(width, std::min(captionWidth, hardLimit));
    layout()->activate();
    setFixedSize(width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                      : layout()->totalMinimumSize().height());
}

void ErrorBox::keyPressEvent(QKeyEvent *event)
{
    // Wherever the keys go in the box: the label's own copy would give the text as shown,
    // with its line breaks, direction marks and ellipsis.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(message_);
        event->accept();
        return;
    }
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        // As in Qt's message boxes, a button's mnemonic works without Alt too.
        const QList<QAbstractButton *> buttons = buttons_->buttons();
        for (QAbstractButton *button : buttons) {
            const QKeySequence mnemonic = button->shortcut();
            if (!mnemonic.isEmpty() && mnemonic[0].key() == Qt::Key(event->key())) {
                button->animateClick();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void ErrorBox::showEvent(QShowEvent *event)
{
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
}

std::unique_ptr<ErrorBox> CreateErrorBox(const std::string &message)
{
    return std::make_unique<ErrorBox>(QString::fromStdString(WithFullStop(message)), OwnerWindow());
}

void ShowErrorBox(const std::string &message)
{
    const QPointer<QWidget> previousWindow = OwnerWindow();
    const QPointer<QWidget> previousField = QApplication::focusWidget();

    const std::unique_ptr<ErrorBox> box = CreateErrorBox(message);
    box->exec();

    if (previousWindow) {
        previousWindow->activateWindow();
        if (previousField && previousField->window() == previousWindow)
            previousField->setFocus(Qt::ActiveWindowFocusReason);
    }
}
