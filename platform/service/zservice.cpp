#include "zservice.h"

ZService::ZService(const QString &name, const QString &exec, const QString &icon)
    : m_name(name)
    , m_exec(exec)
    , m_icon(icon)
{
}

ZService::~ZService() = default;

bool ZService::isValid() const
{
    return !m_exec.isEmpty();
}

QString ZService::name() const
{
    return m_name;
}

QString ZService::exec() const
{
    return m_exec;
}

QString ZService::icon() const
{
    return m_icon;
}

void ZService::setExec(const QString &exec)
{
    m_exec = exec;
}
