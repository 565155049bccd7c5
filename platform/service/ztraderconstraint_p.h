#ifndef ZTRADERCONSTRAINT_P_H
#define ZTRADERCONSTRAINT_P_H

#include "brix5service_export.h"

#include <QString>
#include <QVector>

class ZService;

// A trader constraint, read once and applied to many services: terms
// "exist X", "not exist X", "X == 'v'" and "'v' in X", joined by "and".
class BRIX5SERVICE_TESTS_EXPORT ZTraderConstraint
{
public:
    // An empty text accepts everything; unreadable text gives an invalid
    // constraint, with errorString() telling why.
    explicit ZTraderConstraint(const QString &text);

    bool isValid() const;
    QString errorString() const;
    bool matches(const ZService &service) const;

private:
    enum class Kind { Exists, NotExists, Equals, Contains };
    struct Term {
        Kind kind;
        QString property;
        QString value;
    };
    QVector<Term> m_terms;
    QString m_error;
};

#endif
