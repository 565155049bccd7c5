/*
 * gio_copy_peer: the GIO side of bench_filecopy. Copies SOURCE to DEST with
 * g_file_copy, replacing DEST, and prints the seconds it took on standard
 * output.
 *
 *   gio_copy_peer SOURCE DEST
 */
#include <gio/gio.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE DEST\n", argv[0]);
        return 2;
    }
    GFile *source = g_file_new_for_path(argv[1]);
    GFile *dest = g_file_new_for_path(argv[2]);
    GError *error = NULL;
    const gint64 start = g_get_monotonic_time();
    const gboolean copied = g_file_copy(source, dest, G_FILE_COPY_OVERWRITE, NULL, NULL, NULL, &error);
    const gint64 end = g_get_monotonic_time();
    g_object_unref(source);
    g_object_unref(dest);
    if (!copied) {
        fprintf(stderr, "gio_copy_peer: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    printf("%.6f\n", (end - start) / 1e6);
    return 0;
}
