/* The machine's practical limit for a batch of small files: for each name, an exclusive create, one
 * write and a close, as padwright-cli does for a plain file. For each PREFIX in turn the names are
 * PREFIX0.txt ... PREFIX<count-1>.txt, the names of the formula "PREFIX$.txt" for a count of 1000. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: ccreate FOLDER BYTES COUNT PREFIX...\n");
        return 2;
    }
    const size_t bytes = (size_t)atol(argv[2]);
    const long count = atol(argv[3]);
    char* buf = malloc(bytes ? bytes : 1);
    memset(buf, 'A', bytes);
    char path[4096];
    for (int p = 4; p < argc; ++p) {
        for (long i = 0; i < count; ++i) {
            snprintf(path, sizeof path, "%s/%s%ld.txt", argv[1], argv[p], i);
            int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 || write(fd, buf, bytes) != (ssize_t)bytes || close(fd) != 0) {
                perror(path);
                return 1;
            }
            printf("%s\n", path);
        }
    }
    return 0;
}
