/* The limit for a ZIP entry of a file: the file raw-deflated with zlib at level 6, memory level 8,
 * read and written in 1 MiB blocks, CRC-32 included. */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: cdeflate IN OUT\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    if (!in || !out) {
        perror("open");
        return 1;
    }
    enum { kBlock = 1 << 20 };
    unsigned char* src = malloc(kBlock);
    unsigned char* dst = malloc(kBlock);
    z_stream z = {0};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 1;
    uLong crc = crc32(0, NULL, 0);
    int flush;
    do {
        size_t n = fread(src, 1, kBlock, in);
        crc = crc32(crc, src, (uInt)n);
        flush = n < kBlock ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = src;
        z.avail_in = (uInt)n;
        do {
            z.next_out = dst;
            z.avail_out = kBlock;
            deflate(&z, flush);
            fwrite(dst, 1, kBlock - z.avail_out, out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    fprintf(stderr, "crc %08lx\n", crc);
    return fclose(out) == 0 ? 0 : 1;
}
