/*
 * gio_delete_peer: the GIO side of bench_delete. Deletes FOLDER with all
 * it holds: each folder is enumerated with g_file_enumerate_children, its
 * entries deleted with g_file_delete (folders after their contents, links
 * as links), then the folder itself. Prints "<seconds> <items>" on
 * standard output, items being every file, link and folder deleted.
 *
 *   gio_delete_peer FOLDER
 */
#include <gio/gio.h>

#include <stdio.h>

static long long delete_tree(GFile *folder)
{
    GError *error = NULL;
    GFileEnumerator *children = g_file_enumerate_children(folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, NULL, &error);
    if (!children) {
        fprintf(stderr, "gio_delete_peer: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    long long items = 0;
    for (;;) {
        GFileInfo *info = NULL;
        GFile *child = NULL;
        if (!g_file_enumerator_iterate(children, &info, &child, NULL, &error)) {
            fprintf(stderr, "gio_delete_peer: %s\n", error->message);
            g_error_free(error);
            items = -1;
            break;
        }
        if (!info) {
            break;
        }
        if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
            const long long inner = delete_tree(child);
            if (inner < 0) {
                items = -1;
                break;
            }
            items += inner;
        } else {
            if (!g_file_delete(child, NULL, &error)) {
                fprintf(stderr, "gio_delete_peer: %s\n", error->message);
                g_error_free(error);
                items = -1;
                break;
            }
            ++items;
        }
    }
    g_object_unref(children);
    if (items < 0) {
        return -1;
    }
    if (!g_file_delete(folder, NULL, &error)) {
        fprintf(stderr, "gio_delete_peer: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    return items + 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    GFile *folder = g_file_new_for_path(argv[1]);
    const gint64 start = g_get_monotonic_time();
    const long long items = delete_tree(folder);
    const double seconds = (double)(g_get_monotonic_time() - start) / 1e6;
    g_object_unref(folder);
    if (items < 0) {
        return 1;
    }
    printf("%.6f %lld\n", seconds, items);
    return 0;
}
