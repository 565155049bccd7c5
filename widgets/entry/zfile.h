#ifndef ZFILE_H
#define ZFILE_H

#include "veskwidgets_export.h"

#include <QDir>
#include <QFlags>
#include <QObject>

/**
 * What a file chooser (a URL requester, a file dialog) lets the user pick,
 * and tests on the sort and view flags of file views.
 */
namespace ZFile
{
Q_NAMESPACE_EXPORT(VESKWIDGETS_EXPORT)

enum Mode {
    /** One file. */
    File = 1,
    /** A folder. */
    Directory = 2,
    /** Several files. */
    Files = 4,
    /** Only what exists already. */
    ExistingOnly = 8,
    /** Only local files. */
    LocalOnly = 16,
    ModeMax = 65536,
};
Q_DECLARE_FLAGS(Modes, Mode)
Q_FLAG_NS(Modes)

/** How a file view shows its items: bits that views and settings combine; 0 is the default view. */
enum FileView {
    Default = 0,
    Simple = 1,
    Detail = 2,
    SeparateDirs = 4,
    PreviewContents = 8,
    PreviewInfo = 16,
    Tree = 32,
    DetailTree = 64,
    FileViewMax = 65536,
};

/** Sorted by name: neither by time, size nor type. */
VESKWIDGETS_EXPORT bool isSortByName(const QDir::SortFlags &sort);
VESKWIDGETS_EXPORT bool isSortBySize(const QDir::SortFlags &sort);
VESKWIDGETS_EXPORT bool isSortByDate(const QDir::SortFlags &sort);
VESKWIDGETS_EXPORT bool isSortByType(const QDir::SortFlags &sort);
VESKWIDGETS_EXPORT bool isSortDirsFirst(const QDir::SortFlags &sort);
VESKWIDGETS_EXPORT bool isSortCaseInsensitive(const QDir::SortFlags &sort);

/** No view bit set. */
VESKWIDGETS_EXPORT bool isDefaultView(const FileView &view);
VESKWIDGETS_EXPORT bool isSimpleView(const FileView &view);
VESKWIDGETS_EXPORT bool isDetailView(const FileView &view);
VESKWIDGETS_EXPORT bool isSeparateDirs(const FileView &view);
VESKWIDGETS_EXPORT bool isPreviewContents(const FileView &view);
VESKWIDGETS_EXPORT bool isPreviewInfo(const FileView &view);
VESKWIDGETS_EXPORT bool isTreeView(const FileView &view);
VESKWIDGETS_EXPORT bool isDetailTreeView(const FileView &view);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(ZFile::Modes)

#endif
