#include "app/Unit2.h"
#include "ui_Unit2.h"

#include "app/Supplier.h"
#include "Version.h"

#include <QColor>
#include <QDesktopServices>
#include <QFont>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPalette>
#include <QShowEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

// Q_INIT_RESOURCE declares the resource file's registration function where it is used, and
// that function lives in the global namespace, so this must not sit in a namespace either.
// Without it the logo is missing whenever the box comes out of a static library: the linker
// drops the compiled-in resources because nothing refers to them.
static void registerAboutBoxResources()
{
    Q_INIT_RESOURCE(resources);
}

TAboutBox *AboutBox = nullptr;

namespace {

// The box was laid out in pixel sizes; Designer's font property only knows point sizes,
// so the sizes are given here.
constexpr int SmallPixelSize = 11;
constexpr int LargePixelSize = 16;

const QColor Navy(0x00, 0x00, 0x80);
const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Only the text colour is the label's own; everything else still comes from the box.
    QPalette palette;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void openSupplierWebsite()
{
    // Whether a browser could be started is of no concern to the box: it stays open either way.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + QString::fromUtf8(supplier::WebAddress)));
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>())
{
    registerAboutBoxResources();
    ui->setupUi(this);

    // Only a close button in the title bar: the box has one size and nothing to minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(534, 348);
    setSizeGripEnabled(false);

    // Window, panel and group all show the button face, like a classic dialog.
    QPalette background;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        background.setColor(group, QPalette::Window, background.color(group, QPalette::Button));
    setPalette(background);
    // Fusion and its kin lay a tinted pane into a group box; the classic style draws only the
    // etched line, the same as around the panel, and leaves the button face showing through.
    if (QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        classic->setParent(this);
        ui->GroupBox1->setStyle(classic);
    }

    // Set on the window, the face and size reach every control that has no font of its own;
    // the group box passes its bold on to its labels in the same way.
    QFont small(QStringLiteral("MS Sans Serif"));
    small.setPixelSize(SmallPixelSize);
    small.setBold(false);
    setFont(small);
    QFont large;
    large.setPixelSize(LargePixelSize);
    ui->ProductName->setFont(large);

    setTextColour(ui->ProductName, Navy);
    setTextColour(ui->Label2, Green);
    setTextColour(ui->Label6, Navy);
    setTextColour(ui->Label8, Navy);
    setTextColour(ui->Label12, Red);
    setTextColour(ui->Label14, Maroon);
    setTextColour(ui->Label18, Navy);

    // The supplier's details are kept in one place for the whole program.
    const QString webAddress = QString::fromUtf8(supplier::WebAddress);
    ui->Label2->setText(QString::fromUtf8(supplier::Author));
    ui->Label6->setText(webAddress);
    ui->Label8->setText(QString::fromUtf8(supplier::LocationHeading));
    ui->Label9->setText(QString::fromUtf8(supplier::CompanyName));
    ui->Label10->setText(QString::fromUtf8(supplier::Street));
    ui->Label11->setText(QString::fromUtf8(supplier::PostalCodeAndTown));
    ui->Label12->setText(QStringLiteral("Tel.: ") + QString::fromUtf8(supplier::Telephone));
    ui->Label13->setText(QStringLiteral("Fax: ") + QString::fromUtf8(supplier::Fax));
    ui->Label14->setText(QString::fromUtf8(supplier::EMail));
    ui->Label18->setText(webAddress);
    // The version shown is the one the installed package carries.
    ui->Label1->setText(QString::fromLatin1(ProductVersion));

    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Labels and pictures have no click signal of their own.
    for (QWidget *clickable : {static_cast<QWidget *>(ui->ProgramIcon), static_cast<QWidget *>(ui->Label2),
                               static_cast<QWidget *>(ui->Label6), static_cast<QWidget *>(ui->Label18)})
        clickable->installEventFilter(this);

    ui->OKButton->setFocus();
}

TAboutBox::~TAboutBox() = default;

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const auto *widget = qobject_cast<QWidget *>(watched);
        // A click is a press and a release on the same control; the release is where it ends,
        // and letting go elsewhere takes it back.
        if (widget && mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            if (watched == ui->ProgramIcon)
                ProgramIconClick();
            else if (watched == ui->Label2)
                Label2Click();
            else if (watched == ui->Label6)
                Label6Click();
            else if (watched == ui->Label18)
                Label18Click();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // There is no Cancel button, so Escape must not close the box as it would any QDialog.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // QDialog centres itself over its parent on every showing that follows no move() of ours;
    // a box the user dragged aside would jump back. Only the first showing is centred.
    if (!event->spontaneous() && closedAt)
        move(*closedAt);
    QDialog::showEvent(event);
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        closedAt = pos();
    QDialog::hideEvent(event);
}

void TAboutBox::ProgramIconClick()
{
    openSupplierWebsite();
}

void TAboutBox::Label2Click()
{
    openSupplierWebsite();
}

void TAboutBox::Label6Click()
{
    openSupplierWebsite();
}

void TAboutBox::Label18Click()
{
    openSupplierWebsite();
}
