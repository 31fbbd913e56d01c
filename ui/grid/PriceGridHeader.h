#pragma once

#include "pricelist/table/GridGeometry.h"

#include "pricelist/table/GridColumns.h"

#include <QHeaderView>

// The grid's caption row. Captions are drawn like every other cell's text: CellTextInset
// pixels in from the cell's left and top edges, one line, cut at the cell's right edge,
// never centred.
class PriceGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit PriceGridHeader(QWidget *parent);

    static constexpr int TextInset = grid::CellTextInset;

    // A caption cell can be up to a million pixels wide. Styles may draw a section's face
    // through a pixmap of its whole size (Fusion caches one: 96 MiB for the widest column),
    // so a section much wider than the view is handed to the style cut down to the part in
    // view and this much on either side, which puts the cut edges out of sight.
    static constexpr int FaceOverhang = 32;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    static QRect faceRect(const QRect &section, const QRect &inView);
};
