/*
 * dirlister_gio_peer: the GIO side of bench_dirlister, run by it on the
 * same folder.
 *
 *   dirlister_gio_peer FOLDER
 *
 * Enumerates FOLDER with g_file_enumerate_children_async and
 * g_file_enumerator_next_files_async, keeping every GFileInfo until the end
 * (as a view keeps its items), all driven by one main loop. Prints
 * "<seconds> <items>" on standard output.
 */
#include <gio/gio.h>

#include <stdio.h>
#include <string.h>

/* What a listing asks the "file" worker for by default: type, size,
 * permissions, owner and group names, times and link targets. */
static const char *attributes = "standard::name,standard::type,standard::size,standard::symlink-target,"
                                "unix::mode,owner::user,owner::group,time::modified,time::access";

typedef struct {
    GMainLoop *loop;
    GFileEnumerator *enumerator;
    GPtrArray *infos;
    int failed;
} Run;

static void next_files(GObject *source, GAsyncResult *result, gpointer data);

static void request_files(Run *run)
{
    g_file_enumerator_next_files_async(run->enumerator, 1000, G_PRIORITY_DEFAULT, NULL, next_files, run);
}

static void next_files(GObject *source, GAsyncResult *result, gpointer data)
{
    Run *run = data;
    GError *error = NULL;
    GList *files = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, &error);
    if (!files) {
        if (error) {
            ++run->failed;
            g_error_free(error);
        }
        g_main_loop_quit(run->loop);
        return;
    }
    for (GList *l = files; l; l = l->next) {
        g_ptr_array_add(run->infos, l->data);
    }
    g_list_free(files);
    request_files(run);
}

static void enumerated(GObject *source, GAsyncResult *result, gpointer data)
{
    Run *run = data;
    GError *error = NULL;
    run->enumerator = g_file_enumerate_children_finish(G_FILE(source), result, &error);
    if (!run->enumerator) {
        ++run->failed;
        g_error_free(error);
        g_main_loop_quit(run->loop);
        return;
    }
    request_files(run);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    Run run;
    memset(&run, 0, sizeof(run));
    run.loop = g_main_loop_new(NULL, FALSE);
    run.infos = g_ptr_array_new_with_free_func(g_object_unref);

    const gint64 start = g_get_monotonic_time();
    GFile *folder = g_file_new_for_path(argv[1]);
    g_file_enumerate_children_async(folder, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, G_PRIORITY_DEFAULT, NULL, enumerated, &run);
    g_main_loop_run(run.loop);
    const double seconds = (double)(g_get_monotonic_time() - start) / 1e6;
    const unsigned items = run.infos->len;

    g_object_unref(folder);
    if (run.enumerator) {
        g_object_unref(run.enumerator);
    }
    g_ptr_array_unref(run.infos);
    g_main_loop_unref(run.loop);
    if (run.failed) {
        fprintf(stderr, "dirlister_gio_peer: the enumeration failed\n");
        return 1;
    }
    printf("%.6f %u\n", seconds, items);
    return 0;
}
