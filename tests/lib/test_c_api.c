/* The C interface as a C program uses it: files made, the write callback, and each error value of
 * padwright.h reached through a real failure. Run with a fresh empty folder as its one argument. */
#define _POSIX_C_SOURCE 200809L
#include "padwright.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Every failed check adds one here and the test goes on, so one run reports all the failures it
   reaches; main turns a nonzero count into exit status 1. Only the main thread runs checks, so a
   plain int is enough. */
static int failures = 0;
static char root[4096];

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                                   \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)
/* The call is evaluated once, into got_, because calls such as pw_run_make have effects and the
   value is used three times. A call that itself mentions a variable named got_ would read the new
   one instead. */
#define CHECK_ERROR(call, expected)                                                                                    \
    do {                                                                                                               \
        const pw_error got_ = (call);                                                                                  \
        if (got_ != (expected)) {                                                                                      \
            fprintf(stderr, "%s:%d: %s gave %d (%s), not %s\n", __FILE__, __LINE__, #call, (int)got_,                  \
                    got_ == PW_OK ? "" : "see message", #expected);                                                    \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* The result lies in one static buffer and lasts until the next call, so use it at once and never
   call in_root twice in one expression: both results would be the later path. */
static const char* in_root(const char* name) {
    static char path[8192];
    snprintf(path, sizeof path, "%s/%s", root, name);
    return path;
}

/* A path that cannot be examined gives -1, which keeps a missing file apart from an empty one (0).
   The tests compare with -1 to show that nothing was left on disk. */
static long long size_of(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? (long long)st.st_size : -1;
}

/* A run into a folder of its own under root, with one name and a size. */
static pw_run* run_into(const char* folder, const char* name, int64_t size) {
    pw_run* run = pw_run_new();
    CHECK(run != NULL);
    CHECK_ERROR(pw_run_set_folder(run, in_root(folder)), PW_OK);
    CHECK_ERROR(pw_run_add_name(run, name), PW_OK);
    CHECK_ERROR(pw_run_set_size(run, size), PW_OK);
    CHECK_ERROR(pw_run_set_jobs(run, 2), PW_OK);
    return run;
}

static void test_files_made(void) {
    pw_run* run = run_into("made", "a.txt", 100);
    CHECK_ERROR(pw_run_add_name(run, "sub/b.pdf"), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_OK);
    CHECK(strcmp(pw_run_message(run), "") == 0);
    CHECK(pw_run_file_count(run) == 2);
    CHECK(strcmp(pw_run_file_path(run, 0), in_root("made/a.txt")) == 0);
    CHECK(pw_run_file_size(run, 0) == 100);
    CHECK(size_of(in_root("made/a.txt")) == 100);
    /* Without an exact size the PDF need not be 100 bytes, so the disk is compared with the size
       the run reports. */
    CHECK(size_of(in_root("made/sub/b.pdf")) == (long long)pw_run_file_size(run, 1));
    /* The index equal to the count is the first one out of range, and it gives NULL. */
    CHECK(pw_run_file_path(run, 2) == NULL);
    /* A name taken gets a number; an exact size holds for the document. */
    CHECK_ERROR(pw_run_clear_names(run), PW_OK);
    /* The same run is used again with the name the first make put on disk. The file count and
       paths then describe the latest make only: one file, not three. */
    CHECK_ERROR(pw_run_add_name(run, "sub/b.pdf"), PW_OK);
    CHECK_ERROR(pw_run_set_size(run, 20000), PW_OK);
    CHECK_ERROR(pw_run_set_exact(run, 1), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_OK);
    CHECK(pw_run_file_count(run) == 1 && strcmp(pw_run_file_path(run, 0), in_root("made/sub/b (2).pdf")) == 0);
    CHECK(size_of(in_root("made/sub/b (2).pdf")) == 20000);
    pw_run_free(run);
}

/* What the write callback gathers, passed to it as its user pointer. The data of successive files
   is joined without a break, ends counts the finished files, and a nonzero refuse makes each call
   fail. */
struct collected {
    char data[4096];
    size_t size;
    int ends;
    int refuse;
    char name[64];
};

/* Returns 0 to let the run go on and 1 to refuse, which pw_run_make reports as PW_ERROR_CALLBACK.
   A call with no data and size 0 marks the end of a file, so it must be told apart before the
   copy. */
static int collect(void* user, const char* name, const void* data, size_t size) {
    struct collected* c = user;
    if (c->refuse)
        return 1;
    snprintf(c->name, sizeof c->name, "%s", name);
    if (!data && size == 0) {
        ++c->ends;
        return 0;
    }
    /* Data that would not fit is refused rather than cut, so an overrun shows as a failed make. */
    if (c->size + size > sizeof c->data)
        return 1;
    memcpy(c->data + c->size, data, size);
    c->size += size;
    return 0;
}

static void test_write_callback(void) {
    struct collected c = {{0}, 0, 0, 0, {0}};
    pw_run* run = pw_run_new();
    /* The folder is neither made nor used, and a name given twice is not numbered: nothing is claimed. */
    CHECK_ERROR(pw_run_set_folder(run, in_root("unused")), PW_OK);
    CHECK_ERROR(pw_run_add_name(run, "x.txt"), PW_OK);
    CHECK_ERROR(pw_run_add_name(run, "x.txt"), PW_OK);
    CHECK_ERROR(pw_run_set_size(run, 12), PW_OK);
    CHECK_ERROR(pw_run_set_line(run, "ab"), PW_OK);
    CHECK_ERROR(pw_run_set_writer(run, collect, &c), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_OK);
    /* A line is "ab" with CR LF, 4 bytes, so a size of 12 gives three lines for each file and 24
       bytes for the two. */
    CHECK(c.size == 24 && memcmp(c.data, "ab\r\nab\r\nab\r\nab\r\nab\r\nab\r\n", 24) == 0);
    CHECK(c.ends == 2 && strcmp(c.name, "x.txt") == 0);
    CHECK(pw_run_file_count(run) == 2 && strcmp(pw_run_file_path(run, 1), "x.txt") == 0);
    CHECK(size_of(in_root("unused")) == -1 && size_of("x.txt") == -1);
    /* The settings and names stay in the run, so the second make differs only in the callback's
       answer, and its message must name the file refused. */
    c.refuse = 1;
    CHECK_ERROR(pw_run_make(run), PW_ERROR_CALLBACK);
    CHECK(strstr(pw_run_message(run), "x.txt") != NULL);
    pw_run_free(run);
}

static void test_generate(void) {
    const void* data = NULL;
    size_t size = 0;
    pw_run* run = pw_run_new();
    /* The run's folder and names are not used. */
    CHECK_ERROR(pw_run_set_folder(run, in_root("generated")), PW_OK);
    CHECK_ERROR(pw_run_add_name(run, "other.txt"), PW_OK);
    CHECK_ERROR(pw_run_set_size(run, 8), PW_OK);
    CHECK_ERROR(pw_run_set_line(run, "ab"), PW_OK);
    CHECK_ERROR(pw_run_generate(run, "sub/g.txt", &data, &size), PW_OK);
    /* A size of 8 holds two lines of 4 bytes. The bytes are read before the next call on the run
       and are not freed here. */
    CHECK(size == 8 && memcmp(data, "ab\r\nab\r\n", 8) == 0);
    CHECK(pw_run_file_count(run) == 1 && strcmp(pw_run_file_path(run, 0), "sub/g.txt") == 0);
    CHECK(pw_run_file_size(run, 0) == 8 && size_of(in_root("generated")) == -1);
    /* Its failures are the run's, and leave no bytes. */
    CHECK_ERROR(pw_run_set_exact(run, 1), PW_OK);
    /* The size is still 8, too small for any PDF, so exactness cannot be met. Both outputs held
       the earlier result and must be reset. */
    CHECK_ERROR(pw_run_generate(run, "p.pdf", &data, &size), PW_ERROR_EXACT_SIZE);
    CHECK(data == NULL && size == 0 && strstr(pw_run_message(run), "p.pdf") != NULL);
    CHECK_ERROR(pw_run_generate(run, NULL, &data, &size), PW_ERROR_INVALID_ARGUMENT);
    /* A blank name counts as no name, while a NULL name or a NULL output pointer is an invalid
       argument. */
    CHECK_ERROR(pw_run_generate(run, " ", &data, &size), PW_ERROR_NO_NAMES);
    CHECK_ERROR(pw_run_generate(run, "g.txt", NULL, &size), PW_ERROR_INVALID_ARGUMENT);
    /* A stop asked before it stops it at once; the one after runs. */
    CHECK_ERROR(pw_run_set_exact(run, 0), PW_OK);
    /* The request made while nothing runs is kept for the next generate, which uses it up, so the
       second call below succeeds with the same settings. */
    pw_run_stop(run);
    CHECK_ERROR(pw_run_generate(run, "g.txt", &data, &size), PW_ERROR_STOPPED);
    CHECK(pw_run_file_count(run) == 0);
    CHECK_ERROR(pw_run_generate(run, "g.txt", &data, &size), PW_OK);
    CHECK(size == 8);
    pw_run_free(run);
}

static void test_settings_refused(void) {
    pw_run* run = pw_run_new();
    int64_t bytes = 0;
    CHECK_ERROR(pw_run_set_size(NULL, 1), PW_ERROR_INVALID_ARGUMENT);
    CHECK_ERROR(pw_run_set_size(run, -1), PW_ERROR_INVALID_ARGUMENT);
    CHECK(strstr(pw_run_message(run), "size") != NULL);
    CHECK_ERROR(pw_run_set_random(run, 1, 101), PW_ERROR_INVALID_ARGUMENT);
    CHECK_ERROR(pw_run_add_name(run, NULL), PW_ERROR_INVALID_ARGUMENT);
    CHECK_ERROR(pw_parse_size("10MB", &bytes), PW_OK);
    /* MB is counted in powers of 1024: 10 * 1024 * 1024 = 10485760. */
    CHECK(bytes == 10485760);
    CHECK_ERROR(pw_parse_size("10XB", &bytes), PW_ERROR_INVALID_SIZE);
    CHECK_ERROR(pw_parse_size("-1", &bytes), PW_ERROR_INVALID_SIZE);
    CHECK_ERROR(pw_run_set_folder(run, in_root("none")), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_NO_NAMES);
    /* The lack of names is found before the folder is made. */
    CHECK(size_of(in_root("none")) == -1);
    pw_run_free(run);
}

static void test_failures(void) {
    /* A plain file where a parent folder is needed makes creating plain/sub fail even for root,
       whom file modes would not stop. */
    FILE* plain = fopen(in_root("plain"), "w");
    CHECK(plain != NULL);
    fclose(plain);
    CHECK(mkdir(in_root("taken"), 0755) == 0);
    /* A folder holds the very name the run wants. Unlike a file of that name, which leads to a
       numbered one, this ends in PW_ERROR_CANNOT_CREATE. */
    CHECK(mkdir(in_root("taken/d.txt"), 0755) == 0);

    pw_run* run = run_into("plain/sub", "a.txt", 10);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_FOLDER);
    CHECK(strstr(pw_run_message(run), "plain") != NULL);
    pw_run_free(run);

    run = run_into("taken", "d.txt", 10);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_CANNOT_CREATE);
    CHECK(strstr(pw_run_message(run), "d.txt") != NULL);
    pw_run_free(run);

    /* The line is longer than a cell takes. */
    run = run_into("limit", "s.xls", 40000);
    /* 33000 characters and the terminator; an XLS cell takes 32767. The size of 40000 leaves room
       for the whole line in the text. */
    char line[33001];
    memset(line, 'x', sizeof line - 1);
    line[sizeof line - 1] = '\0';
    CHECK_ERROR(pw_run_set_line(run, line), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_FORMAT_LIMIT);
    pw_run_free(run);

    run = run_into("pad", "p.pdf", 10);
    CHECK_ERROR(pw_run_set_exact(run, 1), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_EXACT_SIZE);
    pw_run_free(run);

    /* A file may grow to 4 KiB only. */
    struct rlimit old;
    CHECK(getrlimit(RLIMIT_FSIZE, &old) == 0);
    /* Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
       soft one again afterwards. */
    struct rlimit small = old;
    small.rlim_cur = 4096;
    /* By default this signal ends the process when a write passes the limit. Ignored, it lets the
       write fail with an error that the library can report. */
    signal(SIGXFSZ, SIG_IGN);
    CHECK(setrlimit(RLIMIT_FSIZE, &small) == 0);
    run = run_into("full", "big.txt", 1 << 20);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_CANNOT_WRITE);
    /* The limit holds for the whole process, so it is lifted before the later tests write larger
       files. */
    CHECK(setrlimit(RLIMIT_FSIZE, &old) == 0);
    CHECK(pw_run_file_count(run) == 0);
    pw_run_free(run);
}

/* Here user is the run itself, so the stop is asked from inside its own pw_run_make. */
static void stop_at_progress(void* user, uint64_t done, uint64_t total, size_t files_done, size_t count) {
    (void)done;
    (void)total;
    (void)count;
    if (files_done >= 1)
        pw_run_stop(user);
}

/* Waits 20 ms, so that the main thread has time to get into pw_run_make before the stop is asked. */
static void* stop_later(void* run) {
    const struct timespec wait = {0, 20000000};
    nanosleep(&wait, NULL);
    pw_run_stop(run);
    return NULL;
}

static void test_stop(void) {
    /* Stopped from the progress callback once the first file is finished. */
    pw_run* run = run_into("stop", "f1.txt", 1 << 20);
    for (int i = 2; i <= 200; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%d.txt", i);
        CHECK_ERROR(pw_run_add_name(run, name), PW_OK);
    }
    /* Replaces the 2 jobs of run_into. With one job a single file is in work when the stop comes,
       which leaves the last of the 200 names unmade. */
    CHECK_ERROR(pw_run_set_jobs(run, 1), PW_OK);
    CHECK_ERROR(pw_run_set_progress(run, stop_at_progress, run), PW_OK);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_STOPPED);
    /* At least one file is kept because the stop waits for the first to finish; fewer than 200
       shows that the rest were given up. */
    CHECK(pw_run_file_count(run) >= 1 && pw_run_file_count(run) < 200);
    CHECK(size_of(in_root("stop/f200.txt")) == -1);
    pw_run_free(run);

    /* Stopped from another thread in the middle of a large file, which goes again. */
    run = run_into("stop2", "huge.txt", (int64_t)1 << 40);
    pthread_t thread;
    CHECK(pthread_create(&thread, NULL, stop_later, run) == 0);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_STOPPED);
    /* The thread uses the run, so it must have ended before the run is freed. */
    pthread_join(thread, NULL);
    CHECK(pw_run_file_count(run) == 0 && size_of(in_root("stop2/huge.txt")) == -1);
    pw_run_free(run);
}

static void test_other_failure(void) {
    /* A name that climbs out of the folder is refused. */
    pw_run* run = run_into("other", "../out.txt", 10);
    CHECK_ERROR(pw_run_make(run), PW_ERROR_CANNOT_CREATE);
    CHECK(size_of(in_root("out.txt")) == -1);
    pw_run_free(run);
#if !defined(PADWRIGHT_SANITIZED)
    /* No memory for a long name: the address space ends a little past what is in use. */
    const size_t length = (size_t)64 << 20;
    char* name = malloc(length + 1);
    CHECK(name != NULL);
    memset(name, 'n', length);
    name[length] = '\0';
    long pages = 0;
    /* The first number in statm is the size of the process's address space in pages, hence the
       product with the page size below. */
    FILE* statm = fopen("/proc/self/statm", "r");
    CHECK(statm != NULL && fscanf(statm, "%ld", &pages) == 1);
    fclose(statm);
    run = pw_run_new();
    struct rlimit old;
    CHECK(getrlimit(RLIMIT_AS, &old) == 0);
    struct rlimit tight = old;
    tight.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (rlim_t)(16 << 20);
    CHECK(setrlimit(RLIMIT_AS, &tight) == 0);
    /* The result is kept and checked only after the limit is lifted, so that reporting a failure
       does not itself run short of memory. */
    const pw_error e = pw_run_add_name(run, name);
    CHECK(setrlimit(RLIMIT_AS, &old) == 0);
    CHECK_ERROR(e, PW_ERROR_FAILED);
    CHECK(strcmp(pw_run_message(run), "Out of memory.") == 0);
    free(name);
    pw_run_free(run);
#endif
}

int main(int argc, char** argv) {
    /* The folder must be empty because the tests expect exact names: an a.txt left in made would
       turn the new one into a numbered file, and mkdir of taken would fail. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s EMPTY-FOLDER\n", argv[0]);
        return 2;
    }
    snprintf(root, sizeof root, "%s", argv[1]);
    test_files_made();
    test_write_callback();
    test_generate();
    test_settings_refused();
    test_failures();
    test_stop();
    test_other_failure();
    if (failures)
        fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
