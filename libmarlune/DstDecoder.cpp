// The C interface of the DST decoder. This is the library's boundary: the decoder's exceptions
// become status codes here, and no exception crosses into the caller's code.
#include "marlune/dst.h"

#include "common/FatalError.h"
#include "common/Version.h"
#include "dst/Decoder.h"
#include "format/DsdFormat.h"

#include <cstring>
#include <memory>

// marlune/dst.h names the largest frame a decoder holds.
static_assert(marlune::frameBufferSize == 1'204'224);

// One decoder: the converter's own state, set up for the fast reconstruction.
struct marlune_dst_decoder {
    marlune::DecoderState state;
    std::size_t frameBytes = 0;
};

marlune_dst_decoder* marlune_dst_decoder_create(int channel_count, int fs_multiple)
{
    // DST frames in use carry 1 to 6 channels; the converter's wider limit is its own affair.
    if (channel_count < 1 || channel_count > marlune::maxChannelCount || !marlune::isSupportedFsMultiple(fs_multiple))
        return nullptr;
    try {
        auto decoder = std::make_unique<marlune_dst_decoder>();
        marlune::initDecoder(decoder->state, fs_multiple, channel_count);
        decoder->frameBytes = marlune::frameBytesOf(fs_multiple, channel_count);
        return decoder.release();
    } catch (...) {
        return nullptr;
    }
}

void marlune_dst_decoder_destroy(marlune_dst_decoder* decoder)
{
    delete decoder;
}

size_t marlune_dst_frame_bytes(const marlune_dst_decoder* decoder)
{
    return decoder == nullptr ? 0 : decoder->frameBytes;
}

int marlune_dst_decode_frame(marlune_dst_decoder* decoder, const unsigned char* frame, size_t frame_size,
    unsigned char* dsd)
{
    if (decoder == nullptr || frame == nullptr || dsd == nullptr)
        return MARLUNE_ERROR_NULL_POINTER;
    if (frame_size == 0)
        return MARLUNE_ERROR_EMPTY_FRAME;
    marlune::DecoderState& state = decoder->state;
    if (frame_size > state.frameBuffer.size())
        return MARLUNE_ERROR_FRAME_TOO_LARGE;
    try {
        // The frame is copied before dsd is written, so the two may overlap. The frame number only
        // names the frame in messages, which the library never shows.
        std::memcpy(state.frameBuffer.data(), frame, frame_size);
        if (marlune::decodeFrame(state, 0, static_cast<int32_t>(frame_size)) == 0) {
            std::memcpy(dsd, state.outputBuffer.data(), decoder->frameBytes);
            return MARLUNE_OK;
        }
        const auto damaged = marlune::damagedFrame(state);
        if (damaged.empty())
            return MARLUNE_ERROR_TRUNCATED_FRAME;
        std::memcpy(dsd, damaged.data(), decoder->frameBytes);
        return MARLUNE_FRAME_DAMAGED;
    } catch (const marlune::FatalError&) {
        return MARLUNE_ERROR_MALFORMED_FRAME;
    } catch (...) {
        return MARLUNE_ERROR_INTERNAL;
    }
}

const char* marlune_status_text(int status)
{
    switch (status) {
    case MARLUNE_OK:
        return "the frame was decoded";
    case MARLUNE_FRAME_DAMAGED:
        return "the frame is damaged: its arithmetic code failed the end check";
    case MARLUNE_ERROR_NULL_POINTER:
        return "a null pointer was passed";
    case MARLUNE_ERROR_EMPTY_FRAME:
        return "the frame is empty";
    case MARLUNE_ERROR_FRAME_TOO_LARGE:
        return "the frame is larger than a decoder can hold";
    case MARLUNE_ERROR_MALFORMED_FRAME:
        return "the frame's side information is malformed";
    case MARLUNE_ERROR_TRUNCATED_FRAME:
        return "the frame's side information runs past its end";
    case MARLUNE_ERROR_INTERNAL:
        return "an internal error of the decoder";
    default:
        return "unknown status";
    }
}

const char* marlune_version(void)
{
    return marlune::marluneVersion;
}
