// The header from C++: a decoder set up, a bad frame refused with a status, nothing thrown.
#include <marlune/dst.h>

#include <cstdio>
#include <vector>

int main()
{
    marlune_dst_decoder* decoder = marlune_dst_decoder_create(2, 64);
    if (decoder == nullptr)
        return 1;
    std::vector<unsigned char> dsd(marlune_dst_frame_bytes(decoder));
    const unsigned char frame[] = {0x01, 0x69}; // a plain frame with stuffing bits set
    const int status = marlune_dst_decode_frame(decoder, frame, sizeof frame, dsd.data());
    marlune_dst_decoder_destroy(decoder);
    std::printf("libmarlune %s: %s\n", marlune_version(), marlune_status_text(status));
    return status == MARLUNE_ERROR_MALFORMED_FRAME && dsd.size() == 9408 ? 0 : 1;
}
