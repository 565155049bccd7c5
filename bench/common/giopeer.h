/*
 * What the GIO peers of the benchmarks share: the attributes the "file"
 * worker gives by default and an asynchronous folder enumeration.
 */
#ifndef VESK_GIOPEER_H
#define VESK_GIOPEER_H

#include <gio/gio.h>

/* What a stat job and a listing ask the "file" worker for by default: type,
 * size, permissions, owner and group names, times and link targets. */
#define VESK_GIO_ATTRIBUTES                                                                                                                  \
    "standard::name,standard::type,standard::size,standard::symlink-target,"                                                                 \
    "unix::mode,owner::user,owner::group,time::modified,time::access"

typedef struct {
    GMainLoop *loop;
    GFileEnumerator *enumerator;
    GPtrArray *kept;
    long long items;
    int failed;
} VeskGioListing;

static inline void vesk_gio_next_files(GObject *source, GAsyncResult *result, gpointer data);

static inline void vesk_gio_request_files(VeskGioListing *listing)
{
    g_file_enumerator_next_files_async(listing->enumerator, 1000, G_PRIORITY_DEFAULT, NULL, vesk_gio_next_files, listing);
}

static inline void vesk_gio_next_files(GObject *source, GAsyncResult *result, gpointer data)
{
    VeskGioListing *listing = data;
    GError *error = NULL;
    GList *files = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, &error);
    if (!files) {
        if (error) {
            ++listing->failed;
            g_error_free(error);
        }
        g_main_loop_quit(listing->loop);
        return;
    }
    for (GList *l = files; l; l = l->next) {
        ++listing->items;
        if (listing->kept) {
            g_ptr_array_add(listing->kept, l->data);
        } else {
            g_object_unref(l->data);
        }
    }
    g_list_free(files);
    vesk_gio_request_files(listing);
}

static inline void vesk_gio_enumerated(GObject *source, GAsyncResult *result, gpointer data)
{
    VeskGioListing *listing = data;
    GError *error = NULL;
    listing->enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
    if (!listing->enumerator) {
        ++listing->failed;
        g_error_free(error);
        g_main_loop_quit(listing->loop);
        return;
    }
    vesk_gio_request_files(listing);
}

/* Enumerates @path to its end, driven by @loop. Each GFileInfo goes into
 * @kept (which owns it from then on) when that is not NULL, as a view keeps
 * its items; otherwise it is dropped at once. Answers the number of items,
 * or -1 when the enumeration failed. */
static inline long long vesk_gio_list(GMainLoop *loop, const char *path, GPtrArray *kept)
{
    VeskGioListing listing = {loop, NULL, kept, 0, 0};
    GFile *folder = g_file_new_for_path(path);
    g_file_enumerate_children_async(folder, VESK_GIO_ATTRIBUTES, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, NULL, vesk_gio_enumerated,
                                    &listing);
    g_main_loop_run(loop);
    g_object_unref(folder);
    if (listing.enumerator) {
        g_object_unref(listing.enumerator);
    }
    return listing.failed ? -1 : listing.items;
}

#endif
