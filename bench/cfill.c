/* The machine's practical limit for writing a file: one 1 MiB buffer written again and again. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: cfill PATH BYTES UNIT\n");
        return 2;
    }
    const char* unit = argv[3];
    size_t unitLen = strlen(unit);
    long long left = atoll(argv[2]);
    size_t size = (1u << 20) / unitLen * unitLen;
    char* buf = malloc(size);
    for (size_t i = 0; i < size; i += unitLen)
        memcpy(buf + i, unit, unitLen);
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    while (left > 0) {
        size_t n = left < (long long)size ? (size_t)left : size;
        if (write(fd, buf, n) != (ssize_t)n) {
            perror("write");
            return 1;
        }
        left -= (long long)n;
    }
    close(fd);
    free(buf);
    return 0;
}
