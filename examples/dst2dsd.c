/* dst2dsd: converts a DST-coded DSDIFF file into raw DSD with libmarlune.
 *
 *     cc dst2dsd.c $(pkg-config --cflags --libs marlune) -o dst2dsd
 *     ./dst2dsd album.dff album.dsd
 *
 * The output is the sound data as a DSDIFF "DSD " chunk holds it: one byte per channel in turn,
 * the earliest sample in the most significant bit. A frame whose code fails its end check is
 * replaced by the frame before it, as kestrafold does; frames before the first are silence's
 * stand-in, zero bytes.
 *
 * A DSDIFF file is a "FRM8" form of type "DSD ": chunks of a 4-byte ID, an 8-byte big-endian size
 * and a body padded to an even length. The "PROP" chunk holds the sample rate ("FS  ") and the
 * channel count ("CHNL"); the "DST " chunk holds one "DSTF" chunk per frame of 1/75 s. */
#include <marlune/dst.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { largest_frame = 1 << 24 }; /* far beyond any real frame: a guard against broken sizes */

static uint64_t big_endian(const unsigned char *bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

/* Reads a chunk's ID and the size of its body; 0 at the end of the file. */
static int read_chunk_header(FILE *file, char id[5], uint64_t *size)
{
    unsigned char header[12];
    if (fread(header, 1, sizeof header, file) != sizeof header)
        return 0;
    memcpy(id, header, 4);
    id[4] = '\0';
    *size = big_endian(header + 4, 8);
    return 1;
}

static int skip(FILE *file, uint64_t size)
{
    return fseek(file, (long)(size + (size & 1)), SEEK_CUR) == 0;
}

/* The sample rate, as a multiple of 44100 Hz, and the channel count from the "PROP" chunk. */
static int read_properties(FILE *file, uint64_t size, int *fs_multiple, int *channels)
{
    unsigned char bytes[4];
    char id[5];
    uint64_t body;
    if (size < 4 || fread(bytes, 1, 4, file) != 4 || memcmp(bytes, "SND ", 4) != 0)
        return 0;
    for (uint64_t used = 4; used + 12 <= size; used += 12 + body + (body & 1)) {
        if (!read_chunk_header(file, id, &body))
            return 0;
        if (strcmp(id, "FS  ") == 0 && body == 4) {
            if (fread(bytes, 1, 4, file) != 4)
                return 0;
            *fs_multiple = (int)(big_endian(bytes, 4) / 44100);
        } else if (strcmp(id, "CHNL") == 0 && body >= 2) {
            if (fread(bytes, 1, 2, file) != 2 || !skip(file, body - 2))
                return 0;
            *channels = (int)big_endian(bytes, 2);
        } else if (!skip(file, body)) {
            return 0;
        }
    }
    return 1;
}

static int fail(const char *message)
{
    fprintf(stderr, "dst2dsd: %s\n", message);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "Usage: dst2dsd <DST input.dff> <raw DSD output>\n");
        return 1;
    }
    FILE *in = fopen(argv[1], "rb");
    FILE *out = fopen(argv[2], "wb");
    if (in == NULL || out == NULL)
        return fail("cannot open the input or the output");

    char id[5];
    uint64_t size;
    unsigned char form_type[4];
    if (!read_chunk_header(in, id, &size) || strcmp(id, "FRM8") != 0 || fread(form_type, 1, 4, in) != 4
        || memcmp(form_type, "DSD ", 4) != 0)
        return fail("not a DSDIFF file");

    int fs_multiple = 0, channels = 0;
    while (read_chunk_header(in, id, &size)) {
        if (strcmp(id, "PROP") == 0) {
            if (!read_properties(in, size, &fs_multiple, &channels))
                return fail("unreadable properties");
            continue;
        }
        if (strcmp(id, "DST ") != 0) {
            if (!skip(in, size))
                return fail("cut short");
            continue;
        }

        marlune_dst_decoder *decoder = marlune_dst_decoder_create(channels, fs_multiple);
        if (decoder == NULL)
            return fail("not a channel count and sample rate of DST");
        const size_t frame_bytes = marlune_dst_frame_bytes(decoder);
        unsigned char *dsd = malloc(frame_bytes);
        unsigned char *previous = calloc(frame_bytes, 1);
        unsigned char *frame = malloc(largest_frame);
        if (dsd == NULL || previous == NULL || frame == NULL)
            return fail("out of memory");

        uint64_t body;
        for (uint64_t used = 0; used + 12 <= size; used += 12 + body + (body & 1)) {
            if (!read_chunk_header(in, id, &body))
                return fail("cut short");
            if (strcmp(id, "DSTF") != 0) {
                if (!skip(in, body))
                    return fail("cut short");
                continue;
            }
            if (body > largest_frame || fread(frame, 1, body, in) != body)
                return fail("a frame is cut short or too large");
            if (body & 1)
                fgetc(in); /* the pad byte */
            const int status = marlune_dst_decode_frame(decoder, frame, body, dsd);
            if (status < 0)
                return fail(marlune_status_text(status));
            if (status == MARLUNE_OK)
                memcpy(previous, dsd, frame_bytes);
            fwrite(previous, 1, frame_bytes, out);
        }
        marlune_dst_decoder_destroy(decoder);
        free(dsd);
        free(previous);
        free(frame);
    }
    fclose(in);
    return fclose(out) == 0 ? 0 : fail("cannot write the output");
}
