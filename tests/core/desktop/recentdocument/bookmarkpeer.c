/*
 * Reads and writes the shared recently-used file with GLib's bookmark
 * file, the way other desktop programs do, so that the suite can check
 * that both sides read what the other wrote.
 *
 *   bookmarkpeer read FILE    one line per bookmark:
 *                             href|mime type|name:count:exec,...|group,...|title
 *                             (the exec lines as the peer expands them for the href)
 *   bookmarkpeer write FILE   writes two bookmarks with metadata of its own
 */
#define GLIB_DISABLE_DEPRECATION_WARNINGS
#include <glib.h>
#include <stdio.h>
#include <string.h>

static int fail(GError *error)
{
    fprintf(stderr, "bookmarkpeer: %s\n", error ? error->message : "failed");
    return 1;
}

static int readFile(const char *path)
{
    GError *error = NULL;
    GBookmarkFile *file = g_bookmark_file_new();
    if (!g_bookmark_file_load_from_file(file, path, &error)) {
        return fail(error);
    }
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(file, &count);
    for (gsize i = 0; i < count; ++i) {
        const char *uri = uris[i];
        gchar *mime = g_bookmark_file_get_mime_type(file, uri, NULL);
        printf("%s|%s|", uri, mime ? mime : "");
        g_free(mime);

        gsize appCount = 0;
        gchar **apps = g_bookmark_file_get_applications(file, uri, &appCount, NULL);
        for (gsize a = 0; a < appCount; ++a) {
            gchar *exec = NULL;
            guint uses = 0;
            if (!g_bookmark_file_get_app_info(file, uri, apps[a], &exec, &uses, NULL, &error)) {
                return fail(error);
            }
            printf("%s%s:%u:%s", a ? "," : "", apps[a], uses, exec ? exec : "");
            g_free(exec);
        }
        g_strfreev(apps);
        printf("|");

        gsize groupCount = 0;
        gchar **groups = g_bookmark_file_get_groups(file, uri, &groupCount, NULL);
        for (gsize g = 0; g < groupCount; ++g) {
            printf("%s%s", g ? "," : "", groups[g]);
        }
        g_strfreev(groups);

        gchar *title = g_bookmark_file_get_title(file, uri, NULL);
        printf("|%s\n", title ? title : "");
        g_free(title);
    }
    g_strfreev(uris);
    g_bookmark_file_free(file);
    return 0;
}

static int writeFile(const char *path)
{
    GError *error = NULL;
    GBookmarkFile *file = g_bookmark_file_new();
    const char *first = "file:///peer/report.odt";
    const char *second = "https://peer.example/page?x=1";

    g_bookmark_file_set_title(file, first, "The report");
    g_bookmark_file_set_description(file, first, "Written by the peer");
    g_bookmark_file_set_mime_type(file, first, "application/vnd.oasis.opendocument.text");
    g_bookmark_file_add_group(file, first, "Office");
    g_bookmark_file_add_application(file, first, "peerwriter", "peerwriter %u");
    g_bookmark_file_add_application(file, first, "peerwriter", "peerwriter %u");
    g_bookmark_file_add_application(file, first, "peerwriter", "peerwriter %u");
    g_bookmark_file_set_is_private(file, first, TRUE);

    g_bookmark_file_set_title(file, second, "A page");
    g_bookmark_file_set_mime_type(file, second, "text/html");
    g_bookmark_file_add_application(file, second, "peerbrowser", "peerbrowser %u");

    if (!g_bookmark_file_to_file(file, path, &error)) {
        return fail(error);
    }
    g_bookmark_file_free(file);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bookmarkpeer read|write FILE\n");
        return 2;
    }
    if (strcmp(argv[1], "read") == 0) {
        return readFile(argv[2]);
    }
    if (strcmp(argv[1], "write") == 0) {
        return writeFile(argv[2]);
    }
    return 2;
}
