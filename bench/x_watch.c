// Watches an X window from outside for the benchmark scripts, polling every millisecond, and
// prints the wall clock (milliseconds since the epoch, as `date +%s%N` gives it divided by a
// million) when what it waits for is first seen. The scripts compile it themselves:
//
//   cc -O2 -DX_WATCH_SHM -o x_watch bench/x_watch.c -lXext -lX11     (libxext-dev), or
//   cc -O2 -o x_watch bench/x_watch.c -lX11                          (libx11-dev alone)
//
//   x_watch settled WINDOW ROWS QUIET_MS TIMEOUT_S FILE
//       waits until the lowest ROWS pixel rows of WINDOW have not changed for QUIET_MS and
//       writes them to FILE
//   x_watch same WINDOW ROWS FILE TIMEOUT_S
//       waits until the lowest ROWS pixel rows of WINDOW are exactly those in FILE
//   x_watch window NAME TIMEOUT_S
//       waits until a top-level window whose name is NAME is viewable (not a popup)
//   x_watch gone NAME TIMEOUT_S
//       waits until no top-level window whose name is NAME is viewable
//
// With X_WATCH_SHM a strip of a few dozen rows is fetched through shared memory
// (XShmGetImage): the server copies it into this process's memory, some tens of microseconds
// a poll, so the polls take little from the program watched. Without it every poll sends the
// strip through the X connection (XGetImage): on Xvfb a strip of 30 rows of 1270 pixels, every
// millisecond, took a fifth of a core. The time printed is the
// one taken just before the fetch that first saw it: what was on the screen by then.
// Exit status 2 on a timeout, 1 on wrong arguments or an X error.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef X_WATCH_SHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static long long monotonicMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void pause1ms(void)
{
    const struct timespec t = {0, 1000000};
    nanosleep(&t, NULL);
}

// An X error (a window gone between two polls) must not end the watch.
static int ignoreErrors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

#ifdef X_WATCH_SHM
// One shared image, made again when the strip's size changes.
static XImage *shared;
static XShmSegmentInfo segment;

static void dropShared(Display *display)
{
    if (!shared)
        return;
    XShmDetach(display, &segment);
    XDestroyImage(shared);
    shmdt(segment.shmaddr);
    shared = NULL;
}

static XImage *grab(Display *display, Window window, const XWindowAttributes *attributes, int y, int height)
{
    if (shared && (shared->width != attributes->width || shared->height != height))
        dropShared(display);
    if (!shared) {
        shared = XShmCreateImage(display, attributes->visual, (unsigned)attributes->depth, ZPixmap, NULL, &segment,
                                 (unsigned)attributes->width, (unsigned)height);
        if (!shared)
            return NULL;
        segment.shmid = shmget(IPC_PRIVATE, (size_t)shared->bytes_per_line * (size_t)shared->height, IPC_CREAT | 0600);
        segment.shmaddr = shared->data = shmat(segment.shmid, NULL, 0);
        segment.readOnly = False;
        XShmAttach(display, &segment);
        XSync(display, False);
        // Marked for removal at once: the segment goes with this process however it ends.
        shmctl(segment.shmid, IPC_RMID, NULL);
    }
    return XShmGetImage(display, window, shared, 0, y, AllPlanes) ? shared : NULL;
}
#else
static XImage *grab(Display *display, Window window, const XWindowAttributes *attributes, int y, int height)
{
    return XGetImage(display, window, 0, y, (unsigned)attributes->width, (unsigned)height, AllPlanes, ZPixmap);
}
#endif

// The lowest `rows` rows of `window` as pixels, in a buffer of `*size` bytes the caller frees;
// NULL if the window cannot be read just now.
static unsigned char *band(Display *display, Window window, int rows, size_t *size)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return NULL;
    const int height = rows < attributes.height ? rows : attributes.height;
    XImage *image = grab(display, window, &attributes, attributes.height - height, height);
    if (!image)
        return NULL;
    *size = (size_t)image->bytes_per_line * (size_t)image->height;
    unsigned char *copy = malloc(*size);
    if (copy)
        memcpy(copy, image->data, *size);
#ifndef X_WATCH_SHM
    XDestroyImage(image);
#endif
    return copy;
}

static int nameIs(Display *display, Window window, const char *name)
{
    const Atom properties[] = {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME};
    for (size_t i = 0; i < sizeof properties / sizeof properties[0]; ++i) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *value = NULL;
        if (XGetWindowProperty(display, window, properties[i], 0, 1024, False, AnyPropertyType, &type, &format, &count,
                               &after, &value)
                == Success
            && value) {
            const int same = format == 8 && count == strlen(name) && memcmp(value, name, count) == 0;
            XFree(value);
            if (same)
                return 1;
        }
    }
    return 0;
}

static int viewableWindowNamed(Display *display, const char *name)
{
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // Popups (a file dialog's completion list, menus, tips) are left out: they may bear the
        // program's name, as its message boxes do.
        found = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
             && !attributes.override_redirect && nameIs(display, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: x_watch settled|same|window|gone ...\n");
        return 1;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x_watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const char *mode = argv[1];

    if ((strcmp(mode, "window") == 0 || strcmp(mode, "gone") == 0) && argc == 4) {
        const int wanted = strcmp(mode, "window") == 0;
        const long long deadline = monotonicMs() + atoll(argv[3]) * 1000;
        while (monotonicMs() < deadline) {
            const long long seen = nowMs();
            if (viewableWindowNamed(display, argv[2]) == wanted) {
                printf("%lld\n", seen);
                return 0;
            }
            pause1ms();
        }
        return 2;
    }

    if (strcmp(mode, "same") == 0 && argc == 6) {
        const Window window = (Window)strtoul(argv[2], NULL, 0);
        const int rows = atoi(argv[3]);
        FILE *file = fopen(argv[4], "rb");
        if (!file) {
            fprintf(stderr, "x_watch: cannot read %s\n", argv[4]);
            return 1;
        }
        fseek(file, 0, SEEK_END);
        const size_t wantedSize = (size_t)ftell(file);
        rewind(file);
        unsigned char *wanted = malloc(wantedSize);
        if (!wanted || fread(wanted, 1, wantedSize, file) != wantedSize) {
            fprintf(stderr, "x_watch: cannot read %s\n", argv[4]);
            return 1;
        }
        fclose(file);
        const long long deadline = monotonicMs() + atoll(argv[5]) * 1000;
        while (monotonicMs() < deadline) {
            const long long seen = nowMs();
            size_t size = 0;
            unsigned char *now = band(display, window, rows, &size);
            const int same = now && size == wantedSize && memcmp(now, wanted, size) == 0;
            free(now);
            if (same) {
                printf("%lld\n", seen);
                return 0;
            }
            pause1ms();
        }
        return 2;
    }

    if (strcmp(mode, "settled") == 0 && argc == 7) {
        const Window window = (Window)strtoul(argv[2], NULL, 0);
        const int rows = atoi(argv[3]);
        const long long quiet = atoll(argv[4]);
        const long long deadline = monotonicMs() + atoll(argv[5]) * 1000;
        unsigned char *last = NULL;
        size_t lastSize = 0;
        long long since = monotonicMs();
        while (monotonicMs() < deadline) {
            size_t size = 0;
            unsigned char *now = band(display, window, rows, &size);
            if (!now || !last || size != lastSize || memcmp(now, last, size) != 0) {
                free(last);
                last = now;
                lastSize = size;
                since = monotonicMs();
            } else {
                free(now);
                if (monotonicMs() - since >= quiet) {
                    FILE *file = fopen(argv[6], "wb");
                    if (!file || fwrite(last, 1, lastSize, file) != lastSize || fclose(file) != 0) {
                        fprintf(stderr, "x_watch: cannot write %s\n", argv[6]);
                        return 1;
                    }
                    printf("%lld\n", nowMs());
                    return 0;
                }
            }
            // Settling is waited for outside any timing: no need to poll fast.
            const struct timespec t = {0, 20000000};
            nanosleep(&t, NULL);
        }
        return 2;
    }

    fprintf(stderr, "x_watch: wrong arguments\n");
    return 1;
}
