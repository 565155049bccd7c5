/*
 * dirlister_gio_peer: the GIO side of bench_dirlister, run by it on the
 * same folder.
 *
 *   dirlister_gio_peer FOLDER
 *
 * Enumerates FOLDER with g_file_enumerate_children_async and
 * g_file_enumerator_next_files_async, keeping every GFileInfo until the end
 * (as a view keeps its items), all driven by one main loop. Prints
 * "<seconds> <items> <bytes>" on standard output, the bytes being what the
 * heap grew by while it held the items.
 */
#include "giopeer.h"

#include <malloc.h>
#include <stdio.h>

static double heap_in_use(void)
{
    const struct mallinfo2 info = mallinfo2();
    return (double)info.uordblks + (double)info.hblkhd;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    GPtrArray *infos = g_ptr_array_new_with_free_func(g_object_unref);

    const double before = heap_in_use();
    const gint64 start = g_get_monotonic_time();
    const long long items = vesk_gio_list(loop, argv[1], infos);
    const double seconds = (double)(g_get_monotonic_time() - start) / 1e6;
    const double held = heap_in_use() - before;

    g_ptr_array_unref(infos);
    g_main_loop_unref(loop);
    if (items < 0) {
        fprintf(stderr, "dirlister_gio_peer: the enumeration failed\n");
        return 1;
    }
    printf("%.6f %lld %.0f\n", seconds, items, held);
    return 0;
}
