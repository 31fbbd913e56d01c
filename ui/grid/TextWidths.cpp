/*
 * Turns a font into a table of 256 fixed-point advances once, so that a text's width is afterwards
 * a sum of lookups, rounded up to whole pixels.
 */
#include "grid/TextWidths.h"

#include "pricelist/Windows1252.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

TextWidths::TextWidths(const QFont &font)
{
    measure(QFontMetricsF(font));
}

TextWidths::TextWidths(const QFont &font, const QPaintDevice *device)
{
    measure(QFontMetricsF(font, device));
}

void TextWidths::measure(const QFontMetricsF &metrics)
{
    for (int byte = 0; byte < 256; ++byte) {
        const QChar character(pricelist::screenCharacter(static_cast<unsigned char>(byte)));
        m_scaledAdvances[static_cast<std::size_t>(byte)] =
            std::llround(metrics.horizontalAdvance(character) * Scale);
    }
    m_widestScaledAdvance = *std::max_element(m_scaledAdvances.begin(), m_scaledAdvances.end());
}

long long TextWidths::width(std::string_view windows1252) const
{
    std::int64_t scaled = 0;
    for (const char byte : windows1252)
        scaled += m_scaledAdvances[static_cast<unsigned char>(byte)];
    // Rounds up the finished sum, not each byte: 65 units of 1/64 pixel give 2 pixels, 64 give 1,
    // and an empty text gives 0.
    return (scaled + Scale - 1) / Scale;
}

QFont gridFont(const QFont &designed)
{
    QFont font = designed;
    // With kerning, a pair of letters could be painted narrower than the sum of its two advances.
    font.setKerning(false);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}
