#pragma once

#include <QHeaderView>

// The grid's caption row. Captions are drawn like every other cell's text: 2 pixels in from
// the cell's left and top edges, one line, cut at the cell's right edge, never centred.
class PriceGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit PriceGridHeader(QWidget *parent);

    static constexpr int TextInset = 2;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
