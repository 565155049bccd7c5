// The application menu built from the "Categories" of real desktop files.

#include "servicefixture.h"
#include "vesktest.h"
#include "zservicegroup.h"

// Each slot builds its own ServiceFixture as a local, so the desktop files of one test do not
// reach the other through a member.
class tst_ZServiceGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootAndGroups();
    void emptyRegistry();
};

namespace
{
// Flattens a mixed list into strings that can be compared: a group becomes "group:" plus its entry
// path, a service its name. The group cast is tried first. An entry that is neither adds nothing,
// so the result can be shorter than the input; the test below therefore compares the size of the
// entry list as well.
QStringList namesOf(const ZRegicacheEntry::List &entries)
{
    QStringList names;
    for (const ZRegicacheEntry::Ptr &entry : entries) {
        if (const ZServiceGroup::Ptr group = ZServiceGroup::fromEntry(entry)) {
            names.append(QLatin1String("group:") + group->entryPath());
        } else if (const ZService::Ptr service = ZService::fromEntry(entry)) {
            names.append(service->name());
        }
    }
    return names;
}
}

void tst_ZServiceGroup::rootAndGroups()
{
    ServiceFixture fixture;
    const QString apps = fixture.systemApplications();
    fixture.write(apps, QStringLiteral("ide.desktop"), ServiceFixture::application("IDE", QByteArray(), "Categories=Qt;Development;IDE;\n"));
    // Lists both Development and Utility, yet the root is expected to have no Utility group: an
    // application goes into one group, here the first main category it names.
    fixture.write(apps, QStringLiteral("debugger.desktop"), ServiceFixture::application("debugger", QByteArray(), "Categories=Development;Debugger;Utility;\n"));
    fixture.write(apps, QStringLiteral("player.desktop"), ServiceFixture::application("Player", QByteArray(), "Categories=Audio;Player;\n"));
    fixture.write(apps, QStringLiteral("movie.desktop"), ServiceFixture::application("Movie", QByteArray(), "Categories=Video;AudioVideo;\n"));
    // An unknown category and no category at all have the same result: the application stands
    // directly in the root.
    fixture.write(apps, QStringLiteral("loose.desktop"), ServiceFixture::application("Loose", QByteArray(), "Categories=Unheard;\n"));
    fixture.write(apps, QStringLiteral("bare.desktop"), ServiceFixture::application("Bare"));
    // The one application in Office is hidden, so an Office group would show that hidden entries
    // are counted.
    fixture.write(apps, QStringLiteral("hidden.desktop"), ServiceFixture::application("Hidden", QByteArray(), "Categories=Office;\nNoDisplay=true\n"));

    const ZServiceGroup::Ptr root = ZServiceGroup::group(QString());
    QVERIFY(root);
    QVERIFY(root->isValid());
    QVERIFY(root->isType(ZST_ZServiceGroup));
    QVERIFY(!root->noDisplay());
    QCOMPARE(root->entryPath(), QString());
    // Groups first, one per main category in use (never one for an
    // application that menus leave out), then the uncategorised.
    QCOMPARE(root->childCount(), 4);
    // Unsorted entries. Groups still come first, and the first one is used again below to look up
    // AudioVideo by its path.
    const ZRegicacheEntry::List entries = root->entries(false);
    QCOMPARE(entries.size(), 4);
    QStringList names = namesOf(entries);
    QCOMPARE(names.mid(0, 2), (QStringList{QStringLiteral("group:AudioVideo/"), QStringLiteral("group:Development/")}));
    // Without sorting the order of the services is left open, so they are compared as a set. A set
    // would swallow a duplicate, which the size check above rules out.
    QCOMPARE(QSet<QString>(names.begin() + 2, names.end()), (QSet<QString>{QStringLiteral("Loose"), QStringLiteral("Bare")}));
    QCOMPARE(namesOf(root->entries(true)).mid(2), (QStringList{QStringLiteral("Bare"), QStringLiteral("Loose")}));

    const ZServiceGroup::Ptr development = ZServiceGroup::group(QStringLiteral("Development/"));
    QVERIFY(development);
    QCOMPARE(development->entryPath(), QStringLiteral("Development/"));
    QCOMPARE(development->caption(), QStringLiteral("Development"));
    QCOMPARE(development->icon(), QStringLiteral("applications-development"));
    QCOMPARE(development->childCount(), 2);
    // Sorting ignores case: by plain character codes "IDE" would come before "debugger".
    QCOMPARE(namesOf(development->entries(true)), (QStringList{QStringLiteral("debugger"), QStringLiteral("IDE")}));
    QCOMPARE(development->property(QStringLiteral("ChildCount")).toInt(), 2);
    QVERIFY(!development->property(QStringLiteral("Nothing")).isValid());

    // Both "Audio" and "Video" stand in "AudioVideo"; the slash may be left out.
    const ZServiceGroup::Ptr media = ZServiceGroup::group(QStringLiteral("AudioVideo"));
    QVERIFY(media);
    QCOMPARE(media->caption(), QStringLiteral("Multimedia"));
    // Movie names both Video and AudioVideo, which lead to the same group, and must still be
    // listed once.
    QCOMPARE(namesOf(media->entries(true)), (QStringList{QStringLiteral("Movie"), QStringLiteral("Player")}));

    // A group is looked up again from the entry path a tree stores.
    QCOMPARE(ZServiceGroup::group(ZServiceGroup::fromEntry(entries.first())->entryPath())->childCount(), 2);
    // A known category with nothing visible in it and a name that is no category both give null,
    // not an empty group.
    QVERIFY(!ZServiceGroup::group(QStringLiteral("Office/")));
    QVERIFY(!ZServiceGroup::group(QStringLiteral("Nothing/")));
    // A service is not a group, so the cast gives null; namesOf() relies on this to tell the two
    // apart.
    QVERIFY(!ZServiceGroup::fromEntry(ZRegicacheEntry::Ptr(ZService::serviceByDesktopName(QStringLiteral("bare")).data())));
}

void tst_ZServiceGroup::emptyRegistry()
{
    ServiceFixture fixture;
    const ZServiceGroup::Ptr root = ZServiceGroup::root();
    QVERIFY(root);
    // The root is the exception to the null rule for groups: with no applications it still exists,
    // with no children.
    QCOMPARE(root->childCount(), 0);
    QVERIFY(root->entries().isEmpty());
}

VESK_TEST_MAIN(tst_ZServiceGroup)
#include "tst_zservicegroup.moc"
