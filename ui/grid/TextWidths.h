#pragma once

#include <QFont>

class QFontMetricsF;
class QPaintDevice;

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Pixel widths of Windows-1252 text in one font, from a table of the 256 bytes' advances.
// Measuring five cells of every line with QFontMetrics would cost more than reading them;
// the table costs one addition a byte. The font is meant to be laid out without kerning or
// shaping (see gridFont()), so the sum of advances is the width the text is painted in.
class TextWidths
{
public:
    TextWidths() = default; // every byte zero wide, until measured in a font
    explicit TextWidths(const QFont &font);
    // In the font as `device` lays it out: a printer's, not the screen's.
    TextWidths(const QFont &font, const QPaintDevice *device);

    long long width(std::string_view windows1252) const;
    // No text of `byteCount` bytes is wider than this: each byte at the widest advance.
    long long widthBound(std::size_t byteCount) const
    {
        return (static_cast<long long>(byteCount) * m_widestScaledAdvance + Scale - 1) / Scale;
    }

    // The advance of one byte's character, in 1/Scale pixels.
    static constexpr int Scale = 64;
    std::int64_t scaledAdvance(unsigned char byte) const { return m_scaledAdvances[byte]; }
    const std::array<std::int64_t, 256> &scaledAdvances() const { return m_scaledAdvances; }

private:
    void measure(const QFontMetricsF &metrics);

    std::array<std::int64_t, 256> m_scaledAdvances{};
    std::int64_t m_widestScaledAdvance = 0;
};

// The font the price grid is drawn in, set up so that TextWidths measures what is painted.
QFont gridFont(const QFont &designed);
