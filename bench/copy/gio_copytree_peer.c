/*
 * gio_copytree_peer: the GIO side of bench_copy. Copies SOURCE to DEST,
 * which must not exist: a file with g_file_copy, a folder by making DEST
 * with g_file_make_directory and walking SOURCE with enumerators, each
 * file copied with g_file_copy (links as links), each folder made before
 * what it holds. Prints "<seconds> <items>" on standard output, items
 * being every file, link and folder made.
 *
 *   gio_copytree_peer SOURCE DEST
 */
#include <gio/gio.h>

#include <stdio.h>

static int report(GError *error)
{
    fprintf(stderr, "gio_copytree_peer: %s\n", error->message);
    g_error_free(error);
    return -1;
}

static long long copy_tree(GFile *source, GFile *dest)
{
    GError *error = NULL;
    if (!g_file_make_directory(dest, NULL, &error)) {
        return report(error);
    }
    GFileEnumerator *children = g_file_enumerate_children(source, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, NULL, &error);
    if (!children) {
        return report(error);
    }
    long long items = 1;
    for (;;) {
        GFileInfo *info = NULL;
        GFile *child = NULL;
        if (!g_file_enumerator_iterate(children, &info, &child, NULL, &error)) {
            items = report(error);
            break;
        }
        if (!info) {
            break;
        }
        GFile *target = g_file_get_child(dest, g_file_info_get_name(info));
        long long made;
        if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
            made = copy_tree(child, target);
        } else {
            made = g_file_copy(child, target, G_FILE_COPY_NOFOLLOW_SYMLINKS, NULL, NULL, NULL, &error) ? 1 : report(error);
        }
        g_object_unref(target);
        if (made < 0) {
            items = -1;
            break;
        }
        items += made;
    }
    g_object_unref(children);
    return items;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE DEST\n", argv[0]);
        return 2;
    }
    GFile *source = g_file_new_for_path(argv[1]);
    GFile *dest = g_file_new_for_path(argv[2]);
    const gint64 start = g_get_monotonic_time();
    long long items;
    if (g_file_query_file_type(source, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, NULL) == G_FILE_TYPE_DIRECTORY) {
        items = copy_tree(source, dest);
    } else {
        GError *error = NULL;
        items = g_file_copy(source, dest, G_FILE_COPY_NOFOLLOW_SYMLINKS, NULL, NULL, NULL, &error) ? 1 : report(error);
    }
    const double seconds = (double)(g_get_monotonic_time() - start) / 1e6;
    g_object_unref(source);
    g_object_unref(dest);
    if (items < 0) {
        return 1;
    }
    printf("%.6f %lld\n", seconds, items);
    return 0;
}
