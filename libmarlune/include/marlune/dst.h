/* libmarlune: a DST decoder for programs that read DSDIFF files.
 *
 * DST is the lossless coding of 1-bit audio (DSD) that SACDs use. A DST-coded DSDIFF file holds
 * one "DSTF" chunk per frame of 1/75 s; this library turns the body of such a chunk into the
 * frame's plain DSD bytes, bit-exactly. It reads no files and never sees the container.
 *
 * A decoder is set up once for a file's channel count and sample rate and then decodes its frames
 * in any order. Decoders share nothing: use one per thread, and as many at once as you like. No
 * function prints, ends the process or keeps global state; every failure is a status.
 *
 *     marlune_dst_decoder *decoder = marlune_dst_decoder_create(2, 64);
 *     unsigned char *dsd = malloc(marlune_dst_frame_bytes(decoder));
 *     int status = marlune_dst_decode_frame(decoder, frame, frame_size, dsd);
 *     if (status < 0)
 *         fprintf(stderr, "%s\n", marlune_status_text(status));
 *     marlune_dst_decoder_destroy(decoder);
 *
 * Build with: cc program.c $(pkg-config --cflags --libs marlune), or in CMake
 * find_package(Marlune) and link Marlune::marlune. */
#ifndef MARLUNE_DST_H
#define MARLUNE_DST_H

#include <stddef.h>

#if defined(__GNUC__)
#define MARLUNE_API __attribute__((visibility("default")))
#else
#define MARLUNE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What marlune_dst_decode_frame returns. Negative values are errors. */
enum marlune_status {
    MARLUNE_OK = 0,
    MARLUNE_FRAME_DAMAGED = 1,                /* decoded, but the arithmetic code failed its end check */
    MARLUNE_ERROR_NULL_POINTER = -1,          /* the decoder, the frame or dsd is NULL */
    MARLUNE_ERROR_EMPTY_FRAME = -2,           /* a frame of 0 bytes */
    MARLUNE_ERROR_FRAME_TOO_LARGE = -3,       /* more bytes than a decoder can hold (1204224) */
    MARLUNE_ERROR_MALFORMED_FRAME = -4,       /* side information that breaks the format's rules */
    MARLUNE_ERROR_TRUNCATED_FRAME = -5,       /* side information that runs past the frame's end */
    MARLUNE_ERROR_INTERNAL = -6               /* a failure inside the library; should not happen */
};

typedef struct marlune_dst_decoder marlune_dst_decoder;

/* NULL when channel_count is not 1..6 or fs_multiple not 64, 128 or 256 (times 44100 Hz), or
   when memory runs out. */
MARLUNE_API marlune_dst_decoder *marlune_dst_decoder_create(int channel_count, int fs_multiple);

MARLUNE_API void marlune_dst_decoder_destroy(marlune_dst_decoder *decoder); /* NULL is fine */

/* Bytes of DSD one frame decodes to: channel_count * fs_multiple * 588 / 8. 0 for NULL. */
MARLUNE_API size_t marlune_dst_frame_bytes(const marlune_dst_decoder *decoder);

/* Decodes one frame (the body of a "DSTF" chunk, plain or DST-coded) into `dsd`, which holds
   marlune_dst_frame_bytes() bytes: one byte per channel in turn, most significant bit first,
   as in a DSDIFF "DSD " chunk. Returns MARLUNE_OK (0); MARLUNE_FRAME_DAMAGED (1) when the
   frame's arithmetic code fails its end check (dsd holds what was decoded, and the caller
   decides how to conceal); a negative MARLUNE_ERROR_... code when the frame cannot be
   decoded at all (dsd is then left unchanged). frame and dsd may overlap. */
MARLUNE_API int marlune_dst_decode_frame(marlune_dst_decoder *decoder, const unsigned char *frame,
                                         size_t frame_size, unsigned char *dsd);

/* What a status means, in English; never NULL (unknown values have a text too). */
MARLUNE_API const char *marlune_status_text(int status);

/* The library's version, e.g. "0.1". */
MARLUNE_API const char *marlune_version(void);

#ifdef __cplusplus
}
#endif

#endif
