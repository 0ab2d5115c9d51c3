#include "common/ByteCountText.h"

namespace tavrik {

QString byteCountText(std::int64_t bytes, const QLocale& locale)
{
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(locale.toString(qint64(bytes)));
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    QString number = locale.toString(value, 'f', decimals);
    // 999.96 MB rounds to "1000.0": the next unit reads it better.
    if (unit < 4 && locale.toDouble(number) >= 1000) {
        value /= 1000;
        ++unit;
        number = locale.toString(value, 'f', unit == 1 ? 1 : 2);
    }
    if (number.contains(locale.decimalPoint())) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return number + u' ' + QString::fromLatin1(kUnits[unit]);
}

} // namespace tavrik
