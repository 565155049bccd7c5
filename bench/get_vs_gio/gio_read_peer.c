/*
 * gio_read_peer: the GIO side of bench_get. Reads FILE to its end with
 * g_file_read_async and g_input_stream_read_async, driven by one main
 * loop, and prints "<seconds> <bytes>" on standard output.
 *
 *   gio_read_peer FILE [BUFFER_SIZE]
 */
#include <gio/gio.h>

#include <stdio.h>
#include <stdlib.h>

/* Shared by main and both callbacks. It lives on main's stack, which stays valid because main
   waits in the loop until a callback quits it. */
typedef struct {
    GMainLoop *loop;
    GInputStream *stream;
    char *buffer;
    gsize size;
    long long total;
    int failed;
} Run;

static void chunk_read(GObject *source, GAsyncResult *result, gpointer data);

/* Called only once the previous read has finished, since a GInputStream allows one pending
   operation at a time. That also lets one buffer serve every read; the data is counted, then
   overwritten. */
static void read_next(Run *run)
{
    g_input_stream_read_async(run->stream, run->buffer, run->size, G_PRIORITY_DEFAULT, NULL, chunk_read, run);
}

static void chunk_read(GObject *source, GAsyncResult *result, gpointer data)
{
    Run *run = data;
    GError *error = NULL;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (count < 0) {
        fprintf(stderr, "gio_read_peer: %s\n", error->message);
        g_error_free(error);
        run->failed = 1;
        g_main_loop_quit(run->loop);
        return;
    }
    if (count == 0) {
        g_main_loop_quit(run->loop);
        return;
    }
    /* A read may return less than the buffer holds: 600 KiB could come as 262144, 262144 and 90112
       bytes, and only a later count of 0 ends the loop. */
    run->total += count;
    read_next(run);
}

static void opened(GObject *source, GAsyncResult *result, gpointer data)
{
    Run *run = data;
    GError *error = NULL;
    GFileInputStream *stream = g_file_read_finish(G_FILE(source), result, &error);
    if (!stream) {
        fprintf(stderr, "gio_read_peer: %s\n", error->message);
        g_error_free(error);
        run->failed = 1;
        g_main_loop_quit(run->loop);
        return;
    }
    /* The reference from g_file_read_finish passes to run, and main drops it after the loop. */
    run->stream = G_INPUT_STREAM(stream);
    read_next(run);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [BUFFER_SIZE]\n", argv[0]);
        return 2;
    }
    Run run = {0};
    run.size = argc > 2 ? (gsize)strtoul(argv[2], NULL, 10) : 256 * 1024;
    run.buffer = g_malloc(run.size);
    run.loop = g_main_loop_new(NULL, FALSE);

    GFile *file = g_file_new_for_path(argv[1]);
    /* The time covers opening and reading, but not start-up, closing or freeing. */
    const gint64 start = g_get_monotonic_time();
    g_file_read_async(file, G_PRIORITY_DEFAULT, NULL, opened, &run);
    g_main_loop_run(run.loop);
    const gint64 end = g_get_monotonic_time();

    if (run.stream) {
        g_input_stream_close(run.stream, NULL, NULL);
        g_object_unref(run.stream);
    }
    g_object_unref(file);
    g_main_loop_unref(run.loop);
    g_free(run.buffer);
    if (run.failed) {
        return 1;
    }
    /* Monotonic time is in microseconds, so a difference of 1500000 prints as 1.500000. */
    printf("%.6f %lld\n", (end - start) / 1e6, run.total);
    return 0;
}
