#include "widgetsuntrustedprogramhandler.h"

#include "widgetshandlerquestion_p.h"
#include "zguiitem.h"
#include "zlocalizedstring.h"
#include "zstandardguiitem.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

using namespace Vesk;

namespace
{
// The warning before a program that is not trusted runs. Cancel is the
// default and has the focus, so that only a deliberate click on Continue
// starts the program.
class SecureMessageDialog : public QDialog
{
public:
    SecureMessageDialog(QWidget *parent, const QString &programName)
        : QDialog(parent)
    {
        setWindowTitle(i18nc("Warning about executing unknown program", "Warning"));

        auto *topLayout = new QVBoxLayout(this);
        auto *container = new QWidget(this);
        auto *containerLayout = new QHBoxLayout(container);
        containerLayout->setContentsMargins(0, 0, 0, 0);

        auto *iconLabel = new QLabel(container);
        iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(64, 64));
        containerLayout->addWidget(iconLabel);

        auto *textLayout = new QVBoxLayout;
        textLayout->addWidget(new QLabel(i18nc("program name follows in a line edit below", "This will start the program:"), container));
        m_programName = new QPlainTextEdit(container);
        m_programName->setReadOnly(true);
        m_programName->setPlainText(programName);
        textLayout->addWidget(m_programName);
        textLayout->addWidget(new QLabel(i18n("If you do not trust this program, click Cancel"), container));
        textLayout->addStretch();
        containerLayout->addLayout(textLayout);
        topLayout->addWidget(container);

        auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        ZGuiItem::assign(buttonBox->button(QDialogButtonBox::Ok), ZStandardGuiItem::cont());
        QPushButton *cancel = buttonBox->button(QDialogButtonBox::Cancel);
        cancel->setDefault(true);
        cancel->setFocus();
        connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
        topLayout->addWidget(buttonBox);

        if (const QScreen *screen = this->screen()) {
            const QSize size = screen->size();
            resize(size.width() / 4, 50);
            setMaximumHeight(size.height() / 3);
            setMaximumWidth(size.width() / 10 * 8);
        }

        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    // Fits the text box to the program name: a short name gets a box as
    // wide as itself, a long one wraps within a few lines and scrolls.
    void showEvent(QShowEvent *event) override
    {
        // The window system shows the dialog again when it is restored;
        // the box was sized at the first show.
        if (event->spontaneous()) {
            return;
        }
        QDialog::showEvent(event);

        const int width = qMax(m_programName->width(), 300);
        const QFontMetrics metrics(font());
        const QRect rect = metrics.boundingRect(QRect(0, 0, width, metrics.lineSpacing() * 5),
                                                Qt::TextWordWrap | Qt::TextSingleLine,
                                                m_programName->toPlainText());

        m_programName->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (rect.height() < m_programName->height()) {
            m_programName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_programName->setMaximumHeight(rect.height() + 24);
        }
        m_programName->setMinimumSize(rect.width() + 20, rect.height() + 24);
        m_programName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

private:
    QPlainTextEdit *m_programName;
};
}

class Vesk::WidgetsUntrustedProgramHandlerPrivate
{
public:
    // Guarded: an application may delete its window before the handler.
    QPointer<QWidget> window;
};

WidgetsUntrustedProgramHandler::WidgetsUntrustedProgramHandler(QObject *parent)
    : UntrustedProgramHandlerInterface(parent)
    , d(new WidgetsUntrustedProgramHandlerPrivate)
{
}

WidgetsUntrustedProgramHandler::~WidgetsUntrustedProgramHandler() = default;

void WidgetsUntrustedProgramHandler::showUntrustedProgramWarning(ZJob *job, const QString &programName)
{
    if (!WidgetsHandlerQuestion::canShowDialogs("the untrusted-program warning")) {
        Q_EMIT result(false);
        return;
    }

    auto *dialog = new SecureMessageDialog(WidgetsHandlerQuestion::window(job, d->window), programName);
    // Only an explicit Continue runs the program: any other ending, a lost
    // dialog included, refuses it.
    WidgetsHandlerQuestion::watch(
        dialog,
        job,
        this,
        [this](int code) {
            Q_EMIT result(code == QDialog::Accepted);
        },
        [this]() {
            Q_EMIT result(false);
        });
    dialog->show();
}

void WidgetsUntrustedProgramHandler::setWindow(QWidget *window)
{
    d->window = window;
}
