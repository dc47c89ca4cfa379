/* libpadwright: filler files of a chosen size and type, made in process.
 *
 * A run holds the settings of one batch (as padwright-cli takes them), makes its files with
 * pw_run_make() and then tells what it made and, on a failure, why. Every function is safe to call
 * with a run from one thread at a time, except pw_run_stop(), which any thread may call while
 * pw_run_make() works. Texts are UTF-8; a run's texts stay valid until the run changes or is freed.
 */
#ifndef PADWRIGHT_H
#define PADWRIGHT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(PADWRIGHT_BUILDING_LIBRARY)
#define PW_API __declspec(dllexport)
#else
#define PW_API __declspec(dllimport)
#endif
#else
#define PW_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call ends with. pw_error_text() gives the line below; pw_run_message() the details. */
typedef enum pw_error {
    PW_OK = 0,                 /* No error. */
    PW_ERROR_INVALID_ARGUMENT, /* A null pointer, or a setting out of its range (a size below 0, say). */
    PW_ERROR_INVALID_SIZE,     /* A size text that is not a whole number of bytes with an optional KB, MB or GB. */
    PW_ERROR_NO_NAMES,         /* The run was asked to make files without a name. */
    PW_ERROR_FOLDER,           /* The folder cannot be created, is no folder, or takes no new file. */
    PW_ERROR_CANNOT_CREATE,    /* A file could not be created: the system refused its name or its place. */
    PW_ERROR_CANNOT_WRITE,     /* Writing a file failed: the disk is full, or a file grew past the size allowed. */
    PW_ERROR_FORMAT_LIMIT,     /* The document type cannot hold the text: past its rows or a cell's length. */
    PW_ERROR_EXACT_SIZE,       /* No file of the type can be exactly the size asked (below its smallest, say). */
    PW_ERROR_STOPPED,          /* pw_run_stop() was called; the files finished before it are kept. */
    PW_ERROR_CALLBACK,         /* The write callback returned non-zero; the run stopped there. */
    PW_ERROR_FAILED            /* Any other failure (out of memory, say): pw_run_message() says what. */
} pw_error;

/* What fills a file: one repeated character (the default), or one repeated line ended by CR LF. */
typedef enum pw_content { PW_CONTENT_CHAR = 0, PW_CONTENT_LINE = 1 } pw_content;

/* Takes the bytes of each file as it is made, in the order of the names, instead of a folder: name
 * is the file's name as it was added, data and size one piece of it; a call with size 0 and data
 * NULL ends the file. Non-zero stops the run with PW_ERROR_CALLBACK. The files are made in memory
 * (one of more than 64 MiB, or past 256 MiB in memory at once, in an unnamed file of the system's
 * temporary folder), and each goes once it is handed over; the folder is not used, no name claimed. */
typedef int (*pw_write_fn)(void* user, const char* name, const void* data, size_t size);

/* Now and then while the run works: bytes of the batch written so far of all bytes asked, files
 * finished of all files. From the thread that writes, never two calls at once. */
typedef void (*pw_progress_fn)(void* user, uint64_t done_bytes, uint64_t total_bytes, size_t files_done,
                               size_t file_count);

typedef struct pw_run pw_run;

/* The library's version, "2.0.0". */
PW_API const char* pw_version(void);
/* The one line of documentation of an error value above, without its comment marks. */
PW_API const char* pw_error_text(pw_error error);
/* "1024", "10MB", "1GiB" into bytes: KB, MB and GB count 1024. PW_ERROR_INVALID_SIZE otherwise. */
PW_API pw_error pw_parse_size(const char* text, int64_t* bytes);

/* A run with padwright-cli's defaults: the folder ".", no names, size 0, the character "A", the line
 * "Hello World!", one job per processor core. NULL when there is no memory for it. */
PW_API pw_run* pw_run_new(void);
PW_API void pw_run_free(pw_run* run);

PW_API pw_error pw_run_set_folder(pw_run* run, const char* folder);
/* Adds a name: a relative path of the file, its extension giving its type ("a.pdf", "sub/b.docx").
 * A name taken in the folder gets a number: "a (2).pdf". */
PW_API pw_error pw_run_add_name(pw_run* run, const char* name);
PW_API pw_error pw_run_clear_names(pw_run* run);
/* The text length of each file in bytes; with exact set, the finished file's size. */
PW_API pw_error pw_run_set_size(pw_run* run, int64_t bytes);
PW_API pw_error pw_run_set_exact(pw_run* run, int exact);
PW_API pw_error pw_run_set_content(pw_run* run, pw_content content);
/* The character of PW_CONTENT_CHAR (its first one counts) and the line of PW_CONTENT_LINE. The
 * line's text also sets PW_CONTENT_LINE. */
PW_API pw_error pw_run_set_char(pw_run* run, const char* character);
PW_API pw_error pw_run_set_line(pw_run* run, const char* line);
/* Seeded random text in place of the character or the line, of which zlib removes about
 * compressibility percent (0 to 100); the same seed gives the same files. */
PW_API pw_error pw_run_set_random(pw_run* run, uint64_t seed, int compressibility);
/* Files written at once; 0 means one per processor core. */
PW_API pw_error pw_run_set_jobs(pw_run* run, unsigned jobs);
/* A write callback in place of the folder (NULL: back to the folder). */
PW_API pw_error pw_run_set_writer(pw_run* run, pw_write_fn write, void* user);
PW_API pw_error pw_run_set_progress(pw_run* run, pw_progress_fn progress, void* user);

/* Makes the files of the names, on the calling thread and its helpers (none where one file is
 * written at a time); returns once every file is settled. The files finished are kept, also when a
 * later one fails. */
PW_API pw_error pw_run_make(pw_run* run);
/* Makes the one file name would be (its extension gives its type) in memory, on the calling
 * thread, with the run's settings but not its folder, names or write callback; *data and *size then
 * give its bytes, valid until the run makes again or is freed. Progress, stop and errors are those
 * of pw_run_make(); the file counts as the run's one file (pw_run_file_path() gives name). */
PW_API pw_error pw_run_generate(pw_run* run, const char* name, const void** data, size_t* size);
/* Asks a pw_run_make() under way to stop (from any thread): it ends with PW_ERROR_STOPPED. A stop
 * asked before pw_run_make() stops the next one at once. */
PW_API void pw_run_stop(pw_run* run);

/* The message of the last call that failed, as padwright-cli prints it; "" after PW_OK. */
PW_API const char* pw_run_message(const pw_run* run);
/* The files the last pw_run_make() finished, in the order of the names: the path (the folder and
 * the unique name; the name alone with a write callback) and the finished size. */
PW_API size_t pw_run_file_count(const pw_run* run);
PW_API const char* pw_run_file_path(const pw_run* run, size_t index);
PW_API uint64_t pw_run_file_size(const pw_run* run, size_t index);

#ifdef __cplusplus
}
#endif

#endif
