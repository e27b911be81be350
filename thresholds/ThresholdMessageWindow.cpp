#include "thresholds/ThresholdMessageWindow.h"

#include "platform/qt/GuiThread.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

// Sizes of the window's form, in dialog units (a quarter of the average character width
// across, an eighth of the character height down).
constexpr int kWindowWidthUnits = 266;
constexpr int kWindowHeightUnits = 153;
constexpr int kTextWidthUnits = 252;
constexpr int kTextHeightUnits = 118;

QSize dialogUnitsToPixels(const QFontMetrics& metrics, int widthUnits, int heightUnits)
{
    return QSize(metrics.averageCharWidth() * widthUnits / 4, metrics.height() * heightUnits / 8);
}

// Held weakly: the window belongs to the application's widgets, and a test may run more than
// one application in one process.
QPointer<ThresholdMessageWindow>& theWindow()
{
    static QPointer<ThresholdMessageWindow> window;
    return window;
}

} // namespace

ThresholdMessageWindow::ThresholdMessageWindow()
    : textBox_(new QTextEdit(this)), okButton_(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("Threshhold"));
    setModal(false);
    textBox_->setReadOnly(true);
    textBox_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    textBox_->setAccessibleName(QStringLiteral("Threshhold"));
    const QFontMetrics metrics(font());
    textBox_->setMinimumSize(dialogUnitsToPixels(metrics, kTextWidthUnits, kTextHeightUnits));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textBox_);
    layout->addWidget(okButton_, 0, Qt::AlignHCenter);
    resize(dialogUnitsToPixels(metrics, kWindowWidthUnits, kWindowHeightUnits));
}

void ThresholdMessageWindow::post(const std::string& text)
{
    GuiThread::post([text] {
        // Without a widget application (a console test, say) there is nowhere to show it.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return;
        instance()->showMessage(text);
    });
}

ThresholdMessageWindow* ThresholdMessageWindow::existing()
{
    return theWindow().data();
}

ThresholdMessageWindow* ThresholdMessageWindow::instance()
{
    QPointer<ThresholdMessageWindow>& window = theWindow();
    if (window.isNull())
        window = new ThresholdMessageWindow();
    return window.data();
}

std::string ThresholdMessageWindow::text() const
{
    return textBox_->toPlainText().toStdString();
}

void ThresholdMessageWindow::showMessage(const std::string& text)
{
    if (isVisible())
        return; // the message already shown stays until the user confirms it
    textBox_->setPlainText(QString::fromStdString(text));
    showNormal();
    raise();
    activateWindow();
    okButton_->setFocus();
}
