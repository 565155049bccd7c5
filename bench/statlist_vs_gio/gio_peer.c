/*
 * gio_peer: the GIO side of bench_statlist, run by it on the same files.
 *
 *   gio_peer stat-serial FOLDER COUNT     query FOLDER/f0 ... one at a time
 *   gio_peer stat-parallel FOLDER COUNT   all queries issued at once
 *   gio_peer list FOLDER                  enumerate FOLDER
 *
 * Every call is asynchronous, driven by one main loop. Prints
 * "<seconds> <items>" on standard output.
 */
#include "giopeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    GMainLoop *loop;
    const char *folder;
    int count;
    int issued;
    int done;
    int failed;
    long long items;
} Run;

static GFile *nth_file(const Run *run, int n)
{
    char name[32];
    snprintf(name, sizeof(name), "f%d", n);
    GFile *folder = g_file_new_for_path(run->folder);
    GFile *file = g_file_get_child(folder, name);
    g_object_unref(folder);
    return file;
}

static void start_query(Run *run);

static void queried(GObject *source, GAsyncResult *result, gpointer data)
{
    Run *run = data;
    GError *error = NULL;
    GFileInfo *info = g_file_query_info_finish(G_FILE(source), result, &error);
    if (info) {
        g_object_unref(info);
    } else {
        ++run->failed;
        g_error_free(error);
    }
    g_object_unref(source);
    ++run->done;
    if (run->done == run->count) {
        g_main_loop_quit(run->loop);
    } else if (run->issued < run->count) {
        start_query(run);
    }
}

static void start_query(Run *run)
{
    GFile *file = nth_file(run, run->issued++);
    g_file_query_info_async(file, VESK_GIO_ATTRIBUTES, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, NULL, queried, run);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s stat-serial|stat-parallel FOLDER COUNT | list FOLDER\n", argv[0]);
        return 2;
    }
    Run run;
    memset(&run, 0, sizeof(run));
    run.loop = g_main_loop_new(NULL, FALSE);
    run.folder = argv[2];

    const gint64 start = g_get_monotonic_time();
    if (strcmp(argv[1], "list") == 0) {
        run.items = vesk_gio_list(run.loop, run.folder, NULL);
        if (run.items < 0) {
            run.failed = 1;
        }
    } else {
        if (argc < 4) {
            return 2;
        }
        run.count = atoi(argv[3]);
        if (run.count <= 0) {
            return 2;
        }
        const int parallel = strcmp(argv[1], "stat-parallel") == 0;
        const int first = parallel ? run.count : 1;
        for (int i = 0; i < first; ++i) {
            start_query(&run);
        }
        g_main_loop_run(run.loop);
        run.items = run.done - run.failed;
    }
    const double seconds = (double)(g_get_monotonic_time() - start) / 1e6;
    g_main_loop_unref(run.loop);
    if (run.failed) {
        fprintf(stderr, "gio_peer: %d operations failed\n", run.failed);
        return 1;
    }
    printf("%.6f %lld\n", seconds, run.items);
    return 0;
}
