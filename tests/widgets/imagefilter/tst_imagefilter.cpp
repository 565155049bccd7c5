// The shadow blur: the blur against a direct (slow) evaluation of its
// kernel, the division tables against the rules they follow, the colour
// fill, and images in every format.

#include "imagefilter.h"
#include "imagefilter_p.h"
#include "vesktest.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <vector>

using Vesk::ImageFilter;
namespace StackBlur = Vesk::StackBlur;

namespace
{
// The blurred alpha of one line by its definition: each value weighted by
// r + 1 minus its distance, positions past either end taking the end's
// value, divided through the tables.
std::vector<int> referenceLine(const std::vector<int> &alpha, int r)
{
    const int n = int(alpha.size());
    std::vector<int> out(alpha.size());
    for (int x = 0; x < n; ++x) {
        quint64 sum = 0;
        for (int k = -r; k <= r; ++k) {
            // For radius 1 the weights are 1, 2, 1. At position 0 the value to the left is
            // missing, so the first value is read again in its place.
            sum += quint64(r + 1 - std::abs(k)) * quint64(alpha[size_t(qBound(0, x + k, n - 1))]);
        }
        // The product is shifted, not rounded. A lone 255 at radius 1 gives its neighbour 255 *
        // 512 >> 11 = 63 and itself 510 * 512 >> 11 = 127.
        out[size_t(x)] = int((sum * StackBlur::multiplier(r)) >> StackBlur::shift(r));
    }
    return out;
}

// Alpha only: rows, then columns, as the filter does.
QVector<int> referenceBlur(const QImage &image, int r)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<std::vector<int>> a(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            a[size_t(y)][size_t(x)] = qAlpha(image.pixel(x, y));
        }
        // The column pass below works on these already truncated values. Exchanging the passes, or
        // keeping fractions between them, could change results by one.
        a[size_t(y)] = referenceLine(a[size_t(y)], r);
    }
    for (int x = 0; x < w; ++x) {
        std::vector<int> column(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            column[size_t(y)] = a[size_t(y)][size_t(x)];
        }
        column = referenceLine(column, r);
        for (int y = 0; y < h; ++y) {
            a[size_t(y)][size_t(x)] = column[size_t(y)];
        }
    }
    QVector<int> flat;
    for (const auto &row : a) {
        // Row after row, the same order as in alphaOf(), so the two lists can be compared
        // directly.
        flat += QVector<int>(row.begin(), row.end());
    }
    return flat;
}

QVector<int> alphaOf(const QImage &image)
{
    QVector<int> flat;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            flat << qAlpha(image.pixel(x, y));
        }
    }
    return flat;
}

QImage randomAlpha(int w, int h, quint32 seed)
{
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int alpha = random.bounded(256);
            // setPixel() stores the value as it is in this format, so it has to be premultiplied
            // here; otherwise a colour part could exceed its alpha.
            image.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256), alpha)));
        }
    }
    return image;
}

QImage onePixel(int w, int h, int px, int py)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Fully opaque, so the premultiplied value is the same as the plain one. The colour itself
    // must leave no trace in the result, because the filter lays its own over it.
    image.setPixel(px, py, qRgba(200, 100, 50, 255));
    return image;
}

// The colour fill's result for a pixel of alpha @p alpha.
QRgb filled(const QColor &color, int alpha)
{
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(QColor(0, 0, 0, alpha));
    // Radius 0 leaves the alpha alone and does only the colour fill, so expected colours come from
    // the same rounding that the blurred images go through.
    ImageFilter::shadowBlur(one, 0, color);
    return one.pixel(0, 0);
}
}

class tst_ImageFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cases_data();
    void cases();
    void againstReference_data();
    void againstReference();
    void tables();
    void formats_data();
    void formats();
    void paddedRows();
    void largeRadiiClamp_data();
    void largeRadiiClamp();
};

void tst_ImageFilter::cases_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<float>("radius");
    QTest::addColumn<QColor>("color");
    // The alpha expected after the blur, row by row; empty: the image unchanged.
    QTest::addColumn<QVector<int>>("alpha");

    // The row pass turns 255 into 63, 127, 63. The column pass makes 31, 63, 31 of the 127 and 15,
    // 31, 15 of each 63, which are the values listed below.
    const QImage pixel = onePixel(5, 5, 2, 2);
    // Radius 1: weights 1, 2, 1 each way, divided by 16 (512 >> 11), and
    // truncated after each pass.
    QTest::newRow("single pixel, radius 1") << pixel << 1.0f << QColor(Qt::black)
                                            << QVector<int>{0, 0, 0, 0, 0, 0, 15, 31, 15, 0, 0, 31, 63, 31, 0, 0, 15, 31, 15, 0, 0, 0, 0, 0, 0};
    // Rounds to radius 0: no blur, but the colour is still laid over the image.
    QTest::newRow("below one half keeps the alpha") << pixel << 0.49f << QColor(Qt::black) << alphaOf(pixel);
    QTest::newRow("zero keeps the alpha") << pixel << 0.0f << QColor(Qt::black) << alphaOf(pixel);
    QImage opaque(6, 4, QImage::Format_ARGB32);
    opaque.fill(QColor(10, 20, 30));
    // Reads past the border repeat the border's value, so each sum is a full 255 and the edges do
    // not fade. The 24 values are 6 by 4 pixels.
    QTest::newRow("opaque stays opaque") << opaque << 3.0f << QColor(Qt::red) << QVector<int>(24, 255);
    QImage column(1, 5, QImage::Format_ARGB32_Premultiplied);
    column.fill(Qt::transparent);
    // Downwards the neighbours get 255 / 4 = 63 and the pixel itself 510 / 4 = 127, both cut to
    // whole numbers.
    column.setPixel(0, 2, qRgba(0, 0, 0, 255));
    // Horizontally every read is the pixel itself: (1 + 2 + 1) × 255 / 16 = 255.
    QTest::newRow("one pixel wide blurs down the column") << column << 1.0f << QColor(Qt::black) << QVector<int>{0, 63, 127, 63, 0};
    // An invalid radius leaves even the colour as it was, unlike radius 0, so the empty list asks
    // for the whole image to be compared.
    QTest::newRow("negative radius") << randomAlpha(4, 3, 1) << -1.0f << QColor(Qt::blue) << QVector<int>{};
    QTest::newRow("NaN radius") << randomAlpha(4, 3, 2) << std::numeric_limits<float>::quiet_NaN() << QColor(Qt::blue) << QVector<int>{};
    QTest::newRow("null image") << QImage() << 2.0f << QColor(Qt::blue) << QVector<int>{};
}

void tst_ImageFilter::cases()
{
    QFETCH(QImage, image);
    QFETCH(float, radius);
    QFETCH(QColor, color);
    QFETCH(QVector<int>, alpha);

    // A deep copy, which shares no pixels with the image handed to the filter, so it stays as it
    // was whatever the filter writes.
    const QImage before = image.copy();
    QImage result = image;
    ImageFilter::shadowBlur(result, radius, color);
    if (alpha.isEmpty()) {
        QCOMPARE(result, before);
        return;
    }
    QCOMPARE(alphaOf(result), alpha);
    // Every pixel has the colour, scaled by its alpha.
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            // The alpha list runs row by row. In a 5 pixel wide image, column 2 of row 1 is entry
            // 1 * 5 + 2 = 7.
            QCOMPARE(result.pixel(x, y), filled(color, alpha.at(y * result.width() + x)));
        }
    }
}

void tst_ImageFilter::againstReference_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("radius");

    // At radius 6 the window spans 13 pixels: it fits into a row of 17 but not into a column of
    // 11. The 3 by 2 image is smaller than nearly all windows, so reads run past both ends at
    // once.
    for (int r = 1; r <= 6; ++r) {
        QTest::addRow("17x11, radius %d", r) << 17 << 11 << r;
        QTest::addRow("3x2, radius %d", r) << 3 << 2 << r;
    }
    // Lines of a single pixel in one direction, where each read of that pass hits the same value.
    QTest::newRow("1x9, radius 2") << 1 << 9 << 2;
    QTest::newRow("9x1, radius 4") << 9 << 1 << 4;
}

void tst_ImageFilter::againstReference()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);

    // The seed is built from the row's own numbers, so each row has its own picture: 17 by 11 at
    // radius 1 uses 17111.
    const QImage source = randomAlpha(width, height, quint32(width * 1000 + height * 10 + radius));
    QImage blurred = source;
    ImageFilter::shadowBlur(blurred, float(radius), Qt::black);
    QCOMPARE(alphaOf(blurred), referenceBlur(source, radius));
    // Rounding: halves away from zero, so 2.5 blurs as 3 and 2.49 as 2.
    if (radius == 3 || radius == 2) {
        QImage rounded = source;
        ImageFilter::shadowBlur(rounded, radius == 3 ? 2.5f : 2.49f, Qt::black);
        QCOMPARE(alphaOf(rounded), referenceBlur(source, radius));
    }
}

void tst_ImageFilter::tables()
{
    // Fixed entries to hold the tables against, next to the rule worked out in the loop below.
    // Radius 1 has the weight sum 4, and 512 / 2^11 is just 1 / 4.
    const struct {
        int r;
        unsigned int mul;
        unsigned int shift;
    } published[] = {{0, 512, 9}, {1, 512, 11}, {2, 456, 12}, {4, 328, 13}, {10, 271, 15}, {254, 259, 24}};
    for (const auto &entry : published) {
        QCOMPARE(StackBlur::multiplier(entry.r), entry.mul);
        QCOMPARE(StackBlur::shift(entry.r), entry.shift);
    }
    for (int r = 0; r <= StackBlur::MaxRadius; ++r) {
        // The weights 1 up to r + 1 and down again add up to (r + 1) squared; for radius 2 that is
        // 1 + 2 + 3 + 2 + 1 = 9.
        const quint64 weight = quint64(r + 1) * quint64(r + 1);
        // For radius 2, log2(9) is cut to 3, so the shift is 12.
        const unsigned int shift = 9 + unsigned(std::floor(std::log2(double(weight))));
        QCOMPARE(StackBlur::shift(r), shift);
        const quint64 power = quint64(1) << shift;
        // Rounded up: 4096 / 9 = 455.1 becomes 456. With 455 a full window would give 2295 * 455
        // >> 12 = 254, and opaque areas would lose a step of alpha.
        QCOMPARE(quint64(StackBlur::multiplier(r)), (power + weight - 1) / weight);
        // The weight lies between 2^(shift - 9) and twice that, which keeps the quotient within
        // these bounds.
        QVERIFY(StackBlur::multiplier(r) >= 256 && StackBlur::multiplier(r) <= 512);
        // The largest sum times the factor stays within 32 bits, and the
        // division gives back a full alpha.
        const quint64 largest = 255 * weight * StackBlur::multiplier(r);
        QVERIFY(largest <= 0xffffffffull);
        QCOMPARE(largest >> shift, quint64(255));
    }
    // Just outside the table at either end the answer is 0 instead of a read past the array.
    QCOMPARE(StackBlur::multiplier(255), 0u);
    QCOMPARE(StackBlur::multiplier(-1), 0u);
}

// Only the two 32-bit formats with alpha come back as they were; the others are turned into
// premultiplied ARGB32.
void tst_ImageFilter::formats_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QImage::Format>("result");

    QTest::newRow("ARGB32") << QImage::Format_ARGB32 << QImage::Format_ARGB32;
    QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB32") << QImage::Format_RGB32 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGB888") << QImage::Format_RGB888 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGBA8888") << QImage::Format_RGBA8888 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("ARGB4444") << QImage::Format_ARGB4444_Premultiplied << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("Grayscale8") << QImage::Format_Grayscale8 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("Alpha8") << QImage::Format_Alpha8 << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("Mono") << QImage::Format_Mono << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("RGBA64") << QImage::Format_RGBA64 << QImage::Format_ARGB32_Premultiplied;
}

void tst_ImageFilter::formats()
{
    QFETCH(QImage::Format, format);
    QFETCH(QImage::Format, result);

    // Smaller formats hold fewer bytes than 32-bit words would need: each
    // is read as what it is, never past its end.
    const QImage source = randomAlpha(13, 7, 99).convertToFormat(format);
    QImage image = source;
    // Thirteen Mono pixels sit in a row of 4 bytes, where 32-bit pixels would take 52, so working
    // on the rows as words would run far past the buffer.
    ImageFilter::shadowBlur(image, 2.0f, QColor(0, 128, 255, 200));
    QCOMPARE(image.format(), result);
    // Starts from the converted source and not from the random picture, since formats such as Mono
    // or RGB888 have already lost detail or alpha.
    QImage expected = source.convertToFormat(format == QImage::Format_ARGB32 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
    ImageFilter::shadowBlur(expected, 2.0f, QColor(0, 128, 255, 200));
    QCOMPARE(image, expected);
}

void tst_ImageFilter::paddedRows()
{
    // An image over a buffer whose rows are longer than its pixels.
    const int width = 5;
    const int height = 4;
    const int wordsPerLine = 8;
    // Three words in each row lie behind the five pixels; the marker value shows whether any of
    // them is written.
    std::vector<quint32> buffer(size_t(wordsPerLine * height), 0xdeadbeefu);
    // The image uses the buffer without owning it, so the buffer is declared first and outlives
    // it. Nothing else shares this image, so writes go straight into the buffer and not into a
    // copy.
    QImage padded(reinterpret_cast<uchar *>(buffer.data()), width, height, wordsPerLine * 4, QImage::Format_ARGB32_Premultiplied);
    const QImage source = randomAlpha(width, height, 5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            padded.setPixel(x, y, source.pixel(x, y));
        }
    }
    // The filter has to step from row to row by the image's line length; stepping by width would
    // read and write the padding.
    ImageFilter::shadowBlur(padded, 1.0f, Qt::black);
    QImage packed = source;
    ImageFilter::shadowBlur(packed, 1.0f, Qt::black);
    QCOMPARE(alphaOf(padded), alphaOf(packed));
    for (int y = 0; y < height; ++y) {
        for (int x = width; x < wordsPerLine; ++x) {
            QCOMPARE(buffer[size_t(y * wordsPerLine + x)], 0xdeadbeefu);
        }
    }
}

void tst_ImageFilter::largeRadiiClamp_data()
{
    QTest::addColumn<float>("radius");
    // Rounds to 255, one more than the largest radius in the tables.
    QTest::newRow("254.5") << 254.5f;
    QTest::newRow("300") << 300.0f;
    // Does not fit into an int, so the radius has to be limited before it is converted.
    QTest::newRow("1e30") << 1e30f;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
}

void tst_ImageFilter::largeRadiiClamp()
{
    QFETCH(float, radius);
    // The window at the largest radius spans 2 * 254 + 1 = 509 pixels, far more than 40 by 3, so
    // most reads take the value at an edge.
    const QImage source = randomAlpha(40, 3, 7);
    QImage image = source;
    ImageFilter::shadowBlur(image, radius, Qt::black);
    QCOMPARE(alphaOf(image), referenceBlur(source, StackBlur::MaxRadius));
}

// Images and colours need no widgets, so a QGuiApplication is enough here.
VESK_TEST_MAIN_IMPL(tst_ImageFilter, QGuiApplication)

#include "tst_imagefilter.moc"
