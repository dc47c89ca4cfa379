/* The machine's practical limit for a batch of small files: for each name, an exclusive create, one
 * write and a close, as padwright-cli does for a plain file. Names are NAME0.txt ... NAME<count-1>.txt. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: ccreate FOLDER PREFIX COUNT BYTES\n");
        return 2;
    }
    const long count = atol(argv[3]);
    const size_t bytes = (size_t)atol(argv[4]);
    char* buf = malloc(bytes ? bytes : 1);
    memset(buf, 'A', bytes);
    char path[4096];
    for (long i = 0; i < count; ++i) {
        snprintf(path, sizeof path, "%s/%s%ld.txt", argv[1], argv[2], i);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, buf, bytes) != (ssize_t)bytes || close(fd) != 0) {
            perror(path);
            return 1;
        }
        printf("%s\n", path);
    }
    return 0;
}
