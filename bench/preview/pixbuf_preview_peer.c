/*
 * pixbuf_preview_peer: the GdkPixbuf side of bench_preview. For each file
 * named on the command line, loads it scaled to fit SIZE x SIZE with
 * gdk_pixbuf_new_from_file_at_scale and saves the result as a PNG in
 * OUTPUT_FOLDER, as a thumbnailer would; prints "<seconds> <count>".
 *
 *   pixbuf_preview_peer SIZE OUTPUT_FOLDER FILE...
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: pixbuf_preview_peer SIZE OUTPUT_FOLDER FILE...\n");
        return 2;
    }
    const int size = atoi(argv[1]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int done = 0;
    for (int i = 3; i < argc; ++i) {
        GError *error = NULL;
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(argv[i], size, size, TRUE, &error);
        if (!pixbuf) {
            fprintf(stderr, "pixbuf_preview_peer: %s\n", error->message);
            g_error_free(error);
            return 1;
        }
        char *out = g_strdup_printf("%s/%d.png", argv[2], i);
        if (!gdk_pixbuf_save(pixbuf, out, "png", &error, NULL)) {
            fprintf(stderr, "pixbuf_preview_peer: %s\n", error->message);
            return 1;
        }
        g_free(out);
        g_object_unref(pixbuf);
        ++done;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.6f %d\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9, done);
    return 0;
}
