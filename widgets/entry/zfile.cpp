/*
 * Answers yes-or-no questions about sort flags and view values by testing single bits, without any
 * state. Only name order and the default view need another test, because both are the absence of
 * bits.
 */
#include "zfile.h"

bool ZFile::isSortByName(const QDir::SortFlags &sort)
{
    // Name order is what is left when none of the other keys is chosen.
    return (sort & 0xff & (QDir::Time | QDir::Size | QDir::Type)) == 0;
}

bool ZFile::isSortBySize(const QDir::SortFlags &sort)
{
    return sort & QDir::Size;
}

bool ZFile::isSortByDate(const QDir::SortFlags &sort)
{
    return sort & QDir::Time;
}

bool ZFile::isSortByType(const QDir::SortFlags &sort)
{
    return sort & QDir::Type;
}

bool ZFile::isSortDirsFirst(const QDir::SortFlags &sort)
{
    return sort & QDir::DirsFirst;
}

bool ZFile::isSortCaseInsensitive(const QDir::SortFlags &sort)
{
    return sort & QDir::IgnoreCase;
}

bool ZFile::isDefaultView(const FileView &view)
{
    // Masking with Default (0) would call every view the default one.
    return view == Default;
}

bool ZFile::isSimpleView(const FileView &view)
{
    return view & Simple;
}

bool ZFile::isDetailView(const FileView &view)
{
    return view & Detail;
}

bool ZFile::isSeparateDirs(const FileView &view)
{
    return view & SeparateDirs;
}

bool ZFile::isPreviewContents(const FileView &view)
{
    return view & PreviewContents;
}

bool ZFile::isPreviewInfo(const FileView &view)
{
    return view & PreviewInfo;
}

bool ZFile::isTreeView(const FileView &view)
{
    return view & Tree;
}

// DetailTree is a bit of its own, not Detail and Tree combined: for the value 64 this is true
// while isDetailView() and isTreeView() are false, since 64 & 2 and 64 & 32 are both 0.
bool ZFile::isDetailTreeView(const FileView &view)
{
    return view & DetailTree;
}
