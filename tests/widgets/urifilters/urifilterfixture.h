#ifndef URIFILTERFIXTURE_H
#define URIFILTERFIXTURE_H

#include <QCoreApplication>
#include <QStringList>

namespace UriFilterFixture
{
/**
 * Makes the stand-in plug-ins (see plugins/fakeurifilter.h) the only URI
 * filters found: the library paths become the two test folders, "first"
 * ahead of "second". Call before the first filter is made.
 */
inline void useTestPlugins()
{
    QCoreApplication::setLibraryPaths(QString::fromUtf8(URIFILTER_TEST_PLUGINDIRS).split(QLatin1Char(':')));
}
}

#endif
