#ifndef ZCOMPLETION_H
#define ZCOMPLETION_H

#include "brix5completion_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ZCompletionMatches;
class ZCompletionPrivate;

/**
 * A set of items (texts) and the completion of typed text against them:
 * every item that starts with the text is a match, in the order the
 * object is set to (sorted, as inserted, or by weight).
 *
 * Widgets drive it: a line edit calls makeCompletion() for what the user
 * typed and shows the result. The result also goes out as signals, so a
 * subclass whose items arrive later (a folder being listed) completes
 * again then, and a widget that handles the signals shows the new
 * matches. The object uses no widget and needs no application object.
 */
class BRIX5COMPLETION_EXPORT ZCompletion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CompOrder order READ order WRITE setOrder)
    Q_PROPERTY(bool ignoreCase READ ignoreCase WRITE setIgnoreCase)
    Q_PROPERTY(QStringList items READ items WRITE setItems)

public:
    /** How a widget completes. */
    enum CompletionMode {
        /** No completion. */
        CompletionNone = 1,
        /** The first match is proposed inline, selected, while typing. */
        CompletionAuto,
        /** Like CompletionAuto, but only when the completion key is pressed. */
        CompletionMan,
        /** Tab completes the common start of all matches, as a shell does. */
        CompletionShell,
        /** A list of all matches pops up while typing. */
        CompletionPopup,
        /** The list pops up and the first match is proposed inline too. */
        CompletionPopupAuto,
    };
    Q_ENUM(CompletionMode)

    enum CompOrder {
        /** Sorted, by the sorter function when one is set. */
        Sorted,
        /** In the order the items were inserted. */
        Insertion,
        /** Items added more often first. */
        Weighted,
    };
    Q_ENUM(CompOrder)

    /** Sorts a list of matches in place; replaces the plain sort. */
    typedef std::function<void(QStringList &)> SorterFunction;

    ZCompletion();
    ~ZCompletion() override;

    /**
     * Completes @p string: the first match, or in CompletionShell mode the
     * common start of all matches; an empty string when there is none or
     * the mode is CompletionNone. Emits match(), in the popup modes also
     * matches(), and multipleMatches() when a shell completion is ambiguous.
     */
    virtual QString makeCompletion(const QString &string);

    /** Every match of the last completed text, post-processed. */
    QStringList allMatches();
    /** Every match of @p string, post-processed; does not change lastMatch(). */
    QStringList allMatches(const QString &string);
    /** The matches of the last text with their weights, post-processed. */
    ZCompletionMatches allWeightedMatches();
    ZCompletionMatches allWeightedMatches(const QString &string);

    /** The result of the last makeCompletion(). */
    QString lastMatch() const;

    /** The items, in insertion order (weighted order: "text:weight"). */
    QStringList items() const;
    bool isEmpty() const;
    /** Whether @p item is one of the items. */
    bool hasItem(const QString &item) const;

    virtual void setCompletionMode(CompletionMode mode);
    CompletionMode completionMode() const;

    virtual void setOrder(CompOrder order);
    CompOrder order() const;

    virtual void setIgnoreCase(bool ignoreCase);
    bool ignoreCase() const;

    /**
     * Whether the inline modes may propose a match; when false,
     * makeCompletion() gives an empty match in CompletionAuto and
     * CompletionPopupAuto (the popup list is still made).
     */
    void setShouldAutoSuggest(bool shouldAutoSuggest);
    bool shouldAutoSuggest() const;

    /** A null function restores the plain sort. */
    void setSorterFunction(SorterFunction sortFunc);

public Q_SLOTS:
    /**
     * Replaces the items. In the weighted order an item "text:N" (N a
     * decimal number) is text with weight N.
     */
    void setItems(const QStringList &itemList);
    /** Adds the items; one already there is not added twice. */
    void insertItems(const QStringList &items);
    /** Adds @p item; in the weighted order an existing one gets heavier. */
    void addItem(const QString &item);
    void addItem(const QString &item, uint weight);
    void removeItem(const QString &item);
    virtual void clear();

Q_SIGNALS:
    /** The match of a completion (possibly empty). */
    void match(const QString &item);
    /** All matches of a completion in a popup mode, post-processed. */
    void matches(const QStringList &matchlist);
    /** A shell completion found more than one match. */
    void multipleMatches();

protected:
    /** Called on each non-empty match before it is returned or sent. */
    virtual void postProcessMatch(QString *match) const;
    /** Called on each list of matches before it is returned or sent. */
    virtual void postProcessMatches(QStringList *matchList) const;
    virtual void postProcessMatches(ZCompletionMatches *matches) const;

private:
    std::unique_ptr<ZCompletionPrivate> const d;
    Q_DISABLE_COPY(ZCompletion)
};

#endif
