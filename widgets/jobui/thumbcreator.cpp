/*
 * Gives plug-ins that override only createThumbnail() their defaults: no hints, no options widget,
 * nothing to store.
 */
#include "thumbcreator.h"

ThumbCreator::~ThumbCreator() = default;

ThumbCreator::Flags ThumbCreator::flags() const
{
    return None;
}

QWidget *ThumbCreator::createConfigurationWidget()
{
    return nullptr;
}

void ThumbCreator::writeConfiguration(const QWidget *configurationWidget)
{
    Q_UNUSED(configurationWidget)
}
