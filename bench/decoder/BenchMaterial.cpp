/*
 * Renders a signal frame by frame, codes each frame and keeps the coded bytes beside the DSD they
 * came from, gathering size and filter figures on the way.
 */
#include "BenchMaterial.h"

#include "encoder/DstFrameEncoder.h"
#include "format/DsdFormat.h"
#include "signal/DsdSignalGenerator.h"

namespace marlune::bench {

BenchMaterial makeMaterial(const SignalSettings& settings)
{
    DsdSignalGenerator generator(settings);
    DstFrameEncoder encoder(settings.fsMultiple, settings.channelCount);
    BenchMaterial material;
    material.fsMultiple = settings.fsMultiple;
    material.channelCount = settings.channelCount;
    double codedBits = 0;
    double orders = 0;
    int64_t filters = 0;
    for (int64_t frame = 0; frame < generator.frameCount(); ++frame) {
        std::vector<uint8_t> dsd(generator.frameByteCount());
        generator.renderFrame(dsd);
        const auto coded = encoder.encode(dsd);
        material.frames.emplace_back(coded.begin(), coded.end());
        codedBits += 8.0 * static_cast<double>(coded.size());
        if (encoder.lastFrameWasPlain())
            ++material.plainFrames;
        // The description belongs to the frame just coded, so it is read before the next encode().
        for (const FilterDescription& filter : encoder.lastDescription().filters) {
            orders += static_cast<double>(filter.coefficients.size());
            ++filters;
        }
        material.dsd.push_back(std::move(dsd));
    }
    // Samples of all channels: at 64 times stereo a frame holds 4704 * 8 * 2 = 75264 of them.
    // Without frames this would be 0 and the division below meaningless.
    const double samples = static_cast<double>(material.dsd.size()) * bytesPerChannelAt(settings.fsMultiple) * 8
        * settings.channelCount;
    material.codedBitsPerSample = codedBits / samples;
    material.meanFilterOrder = filters > 0 ? orders / static_cast<double>(filters) : 0;
    return material;
}

} // namespace marlune::bench
