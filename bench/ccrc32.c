/* CRC-32 of one buffer by zlib's crc32_z (table-driven), libdeflate's libdeflate_crc32 and
 * ISA-L's crc32_gzip_refl (both with carry-less multiply where the processor has it), the best of
 * five passes each, over the whole buffer and in the 128 KiB blocks the Deflate engine checksums:
 *   cc -O2 bench/ccrc32.c -lz -ldeflate -lisal && ./a.out [MiB]
 *   (apt-get install libdeflate-dev libisal-dev) */
#include <isa-l/crc.h>
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <zlib.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static unsigned crc_zlib(unsigned crc, const unsigned char* p, size_t n) {
    return (unsigned)crc32_z(crc, p, n);
}
static unsigned crc_libdeflate(unsigned crc, const unsigned char* p, size_t n) {
    return libdeflate_crc32(crc, p, n);
}
static unsigned crc_isal(unsigned crc, const unsigned char* p, size_t n) {
    return crc32_gzip_refl(crc, p, n);
}

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? strtoul(argv[1], NULL, 10) : 256;
    const size_t size = mib << 20, block = 128 << 10;
    unsigned char* data = malloc(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = (unsigned char)("Hello World!\r\n"[i % 14] ^ (i >> 20));
    struct {
        const char* name;
        unsigned (*crc)(unsigned, const unsigned char*, size_t);
    } rows[] = {{"zlib crc32_z", crc_zlib}, {"libdeflate_crc32", crc_libdeflate}, {"isa-l crc32_gzip_refl", crc_isal}};
    unsigned first = 0;
    int same = 1;
    for (int r = 0; r < 3; ++r) {
        double best = 1e9, bestBlocks = 1e9;
        unsigned crc = 0;
        for (int pass = 0; pass < 5; ++pass) {
            double t = now();
            crc = rows[r].crc(0, data, size);
            t = now() - t;
            if (t < best)
                best = t;
            t = now();
            for (size_t at = 0; at < size; at += block)
                crc32_combine(0, rows[r].crc(0, data + at, block), (z_off_t)block);
            t = now() - t;
            if (t < bestBlocks)
                bestBlocks = t;
        }
        if (r == 0)
            first = crc;
        same = same && crc == first;
        printf("%-22s %zu MiB  whole %.3f s (%.1f GB/s)  in 128 KiB blocks %.3f s (%.1f GB/s)\n", rows[r].name, mib,
               best, size / 1e9 / best, bestBlocks, size / 1e9 / bestBlocks);
    }
    printf("same CRC: %s\n", same ? "yes" : "NO");
    return !same;
}
