#include "imagefilter.h"
#include "imagefilter_p.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Vesk::StackBlur::MaxRadius;

struct Tables {
    std::array<unsigned int, MaxRadius + 1> mul{};
    std::array<unsigned int, MaxRadius + 1> shift{};
};

// shift[r] = 9 + floor(log2((r + 1)²)) and mul[r] = ceil(2^shift[r] / (r + 1)²):
// (sum × mul) >> shift is then sum / (r + 1)², rounded as the published
// tables round it, in 32 bits for any sum of 8-bit values.
constexpr Tables makeTables()
{
    Tables tables;
    for (int r = 0; r <= MaxRadius; ++r) {
        const unsigned int weight = unsigned(r + 1) * unsigned(r + 1);
        unsigned int log = 0;
        while ((2u << log) <= weight) {
            ++log;
        }
        const unsigned int shift = 9 + log;
        tables.shift[r] = shift;
        tables.mul[r] = unsigned(((1ull << shift) + weight - 1) / weight);
    }
    return tables;
}

constexpr Tables s_tables = makeTables();
static_assert(s_tables.mul[0] == 512 && s_tables.shift[0] == 9, "radius 0");
static_assert(s_tables.mul[2] == 456 && s_tables.shift[2] == 12, "radius 2");
static_assert(s_tables.mul[MaxRadius] == 259 && s_tables.shift[MaxRadius] == 24, "largest radius");

// One pass over a line of @p n pixels, @p step words apart, writing the
// blurred alpha back into the same line with red, green and blue cleared.
void blurLine(uint32_t *line, int n, int step, int r, unsigned int *stack)
{
    const int div = 2 * r + 1;
    const int last = n - 1;
    const unsigned int mul = s_tables.mul[r];
    const unsigned int shift = s_tables.shift[r];
    auto alphaAt = [line, step](int i) {
        return line[size_t(i) * size_t(step)] >> 24;
    };

    unsigned int sum = 0;
    unsigned int sumIn = 0;
    unsigned int sumOut = 0;
    const unsigned int first = alphaAt(0);
    for (int i = 0; i <= r; ++i) {
        stack[i] = first;
        sum += first * unsigned(i + 1);
        sumOut += first;
    }
    for (int i = 1; i <= r; ++i) {
        const unsigned int value = alphaAt(qMin(i, last));
        stack[i + r] = value;
        sum += value * unsigned(r + 1 - i);
        sumIn += value;
    }

    int stackIndex = r;
    for (int x = 0; x < n; ++x) {
        line[size_t(x) * size_t(step)] = ((sum * mul) >> shift) << 24;
        sum -= sumOut;
        int start = stackIndex + div - r;
        if (start >= div) {
            start -= div;
        }
        sumOut -= stack[start];
        const unsigned int value = alphaAt(qMin(x + r + 1, last));
        stack[start] = value;
        sumIn += value;
        sum += sumIn;
        if (++stackIndex >= div) {
            stackIndex = 0;
        }
        sumOut += stack[stackIndex];
        sumIn -= stack[stackIndex];
    }
}
}

namespace Vesk
{
unsigned int StackBlur::multiplier(int r)
{
    return r >= 0 && r <= MaxRadius ? s_tables.mul[r] : 0;
}

unsigned int StackBlur::shift(int r)
{
    return r >= 0 && r <= MaxRadius ? s_tables.shift[r] : 0;
}

void ImageFilter::shadowBlur(QImage &image, float radius, const QColor &color)
{
    if (std::isnan(radius) || radius < 0 || image.isNull()) {
        return;
    }
    // The blur reads the alpha from the top byte of 32-bit words: any
    // other layout would be read past its end or as the wrong channel.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return;
        }
    }

    if (radius > 0) {
        // Beyond the tables, a larger radius would only read past them.
        const int r = radius >= float(MaxRadius) ? MaxRadius : int(std::lround(radius));
        const int width = image.width();
        const int height = image.height();
        std::vector<unsigned int> stack(size_t(2 * r + 1));
        uchar *const bits = image.bits();
        const int wordsPerLine = image.bytesPerLine() / 4;
        for (int y = 0; y < height; ++y) {
            blurLine(reinterpret_cast<uint32_t *>(bits + size_t(y) * size_t(image.bytesPerLine())), width, 1, r, stack.data());
        }
        for (int x = 0; x < width; ++x) {
            blurLine(reinterpret_cast<uint32_t *>(bits) + x, height, wordsPerLine, r, stack.data());
        }
    }

    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
}
}
