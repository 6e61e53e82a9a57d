/*
 * Builds the source for a set of settings: the level in dB becomes a linear peak first, then the
 * kind selects the class that receives it.
 */
#include "signal/SignalSource.h"

#include "signal/BurstSource.h"
#include "signal/MusicSource.h"
#include "signal/SimpleSources.h"

#include <cmath>

namespace marlune {

double amplitudeOfDb(double db)
{
    // Amplitude, not power, hence 20: -6 dB gives about 0.501, 0 dB gives 1.
    return std::pow(10.0, db / 20);
}

std::unique_ptr<SignalSource> makeSignalSource(const SignalSettings& settings)
{
    const int channels = settings.channelCount;
    const double peak = amplitudeOfDb(settings.peakLevelDb);
    switch (settings.kind) {
    case SignalKind::music:
        return std::make_unique<MusicSource>(channels, peak, settings.seed);
    case SignalKind::whiteNoise:
        return std::make_unique<NoiseSource>(channels, peak, false, settings.seed);
    case SignalKind::pinkNoise:
        return std::make_unique<NoiseSource>(channels, peak, true, settings.seed);
    case SignalKind::chirp:
        // No seed here: the sweep follows from its duration alone.
        return std::make_unique<ChirpSource>(channels, peak, settings.seconds);
    case SignalKind::bursts:
        return std::make_unique<BurstSource>(channels, peak, settings.seed);
    case SignalKind::silence:
        break;
    }
    // Silence needs neither peak nor channel count.
    return std::make_unique<SilenceSource>();
}

} // namespace marlune
