#include "app/Application.h"
#include "pricelist/table/GridGeometry.h"
#include "grid/PriceGridHeader.h"

#include "pricelist/read/Loader.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTest>

#include <algorithm>

namespace {

// Remembers how wide a section face the header asked the style to draw. Fusion draws a face
// through a pixmap of that size: at the widest column's million pixels, 96 MiB at every repaint.
class FaceWidthStyle : public QProxyStyle
{
public:
    int widestFace = 0;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_HeaderSection || element == CE_Header)
            const_cast<FaceWidthStyle *>(this)->widestFace = std::max(widestFace, option->rect.width());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

class PriceGridHeaderTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theWidestColumnsCaptionIsDrawnLikeANarrowOne_data();
    void theWidestColumnsCaptionIsDrawnLikeANarrowOne();
    void theMiddleOfAHugeCaptionIsPlainFace();
    void theSortMarkIsWhereQtPutsIt();

private:
    QImage grabAt(int sectionWidth, int offset);

    QStandardItemModel m_model{1, 2};
    PriceGridHeader *m_header = nullptr;
    FaceWidthStyle *m_style = nullptr;
};

void PriceGridHeaderTest::init()
{
    m_model.setHorizontalHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Artikelnr.")});
    m_header = new PriceGridHeader(nullptr);
    m_style = new FaceWidthStyle;
    m_style->setParent(m_header);
    m_header->setStyle(m_style);
    m_header->setModel(&m_model);
    m_header->resize(400, 24);
    m_header->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_header));
}

void PriceGridHeaderTest::cleanup()
{
    delete m_header;
    m_header = nullptr;
}

QImage PriceGridHeaderTest::grabAt(int sectionWidth, int offset)
{
    m_header->resizeSection(0, sectionWidth);
    m_header->setOffset(offset);
    m_style->widestFace = 0;
    return m_header->grab().toImage();
}

void PriceGridHeaderTest::theWidestColumnsCaptionIsDrawnLikeANarrowOne_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::newRow("unsorted") << false;
    QTest::newRow("with a sort mark") << true;
}

// A caption cell a million pixels wide looks, where it is in view, just like one that ends
// a little past the view's edge, which the style still draws whole.
void PriceGridHeaderTest::theWidestColumnsCaptionIsDrawnLikeANarrowOne()
{
    QFETCH(bool, sorted);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter")));
    m_header->setSortIndicatorShown(sorted);
    m_header->setSortIndicator(0, Qt::AscendingOrder);
    const int justPastTheView = m_header->viewport()->width() + 40;

    const QImage drawnWhole = grabAt(justPastTheView, 0);
    QCOMPARE(m_style->widestFace, justPastTheView);
    const QImage widest = grabAt(grid::MaxColumnWidth, 0);
    QVERIFY2(m_style->widestFace <= m_header->viewport()->width() + 4 * PriceGridHeader::FaceOverhang,
             qPrintable(QString::number(m_style->widestFace)));
    QCOMPARE(widest, drawnWhole);

    // Scrolled to its right end, the sort mark, the cell's edge and the next caption are where
    // they belong.
    const int width = m_header->viewport()->width();
    const QImage endOfNarrow = grabAt(justPastTheView, justPastTheView - width / 2);
    const QImage endOfWidest = grabAt(grid::MaxColumnWidth, grid::MaxColumnWidth - width / 2);
    QVERIFY(m_style->widestFace <= width + 4 * PriceGridHeader::FaceOverhang);
    QCOMPARE(endOfWidest, endOfNarrow);
}

// The style draws the sort mark where it draws it in any header of columns: the caption
// header hands it the header's orientation and state, not only the section's.
void PriceGridHeaderTest::theSortMarkIsWhereQtPutsIt()
{
    m_model.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B")});
    QHeaderView plain(Qt::Horizontal);
    plain.setStyle(m_style);
    plain.setModel(&m_model);
    plain.resize(m_header->size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    for (QHeaderView *header : {static_cast<QHeaderView *>(m_header), &plain}) {
        header->resizeSection(0, 100);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(0, Qt::AscendingOrder);
    }
    const QImage ours = m_header->grab().toImage();
    const QImage qts = plain.grab().toImage();
    // The right third of the cell (left to right, as the program always is): the sort mark,
    // and none of the caption's letter.
    const qreal ratio = ours.devicePixelRatio();
    const QRect markArea(QPoint(70, 0) * ratio, QSize(30, m_header->height()) * ratio);
    QCOMPARE(ours.copy(markArea), qts.copy(markArea));
    m_header->setSortIndicatorShown(false);
    QVERIFY(m_header->grab().toImage().copy(markArea) != ours.copy(markArea)); // a mark was drawn
}

// Scrolled into the middle of a huge caption cell, the view shows its face and nothing else:
// no edge where the part handed to the style was cut off.
void PriceGridHeaderTest::theMiddleOfAHugeCaptionIsPlainFace()
{
    const QImage whole = grabAt(m_header->viewport()->width() + 40, 0);
    const QImage middle = grabAt(grid::MaxColumnWidth, grid::MaxColumnWidth / 2);
    QVERIFY(m_style->widestFace <= m_header->viewport()->width() + 4 * PriceGridHeader::FaceOverhang);
    // Far right of the caption text and of both edges, the whole cell shows only its face.
    const int plainColumn = whole.width() * 3 / 4;
    for (int x = 0; x < middle.width(); ++x) {
        for (int y = 0; y < middle.height(); ++y) {
            if (middle.pixel(x, y) != whole.pixel(plainColumn, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not plain face").arg(x).arg(y)));
        }
    }
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    setUpApplication(application);
    PriceGridHeaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PriceGridHeaderTest.moc"
