#pragma once

#include "common/FatalError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace marlune {

// Exit codes of a conversion.
inline constexpr int exitSuccess = 0;   // every frame decoded
inline constexpr int exitFailure = 1;   // the conversion failed; the output is incomplete
inline constexpr int exitConcealed = 2; // finished and usable, but not all of the input: some frames
                                        // were concealed, or the frames ended before the sound data

// Reported after every converted frame, in frame order, on the thread that called convert().
// frameCount is 0 when the input does not announce it.
struct ConversionProgress {
    uint32_t framesDone = 0;
    uint32_t frameCount = 0;
};
using ProgressCallback = std::function<void(const ConversionProgress&)>;

enum class OutputFormat {
    dsdiff, // a DSDIFF file of plain DSD, the input's metadata chunks behind the sound
    dsf,    // a DSF file, the input's tag (or one built from its texts) at its end
};

// The format a name asks for: DSF for a name ending in ".dsf" (any case), DSDIFF for any other.
OutputFormat outputFormatFor(const std::string& outputName);

// One conversion: which file into which, and how.
struct ConversionRequest {
    // Names as the bytes the system gives: any name Linux allows.
    std::string inputName;
    std::string outputName;
    // Where the output is written until it is complete, then renamed to outputName; a conversion
    // that fails removes it, so nothing that looks like a result is left. Empty: the output is
    // written under its own name, and one left by a failure has zero sizes.
    std::string partName;
    OutputFormat format = OutputFormat::dsdiff;
    // Keep the input's metadata: its "ID3 ", "DIIN", "COMT" and "MANF" chunks in a DSDIFF output,
    // its tag in a DSF output. Without, a DSDIFF output has the bare layout and a DSF none.
    bool keepMetadata = true;
    // Threads that decode frames; 0 for the default (decodeFrames' defaultThreadCount). The
    // output, the messages and the result are the same for any count.
    unsigned threadCount = 0;
    ProgressCallback progress;
    // Set from elsewhere (a signal handler, another thread) to stop the conversion before its next
    // frame; it then fails with "Interrupted.". Null: it runs to its end.
    const std::atomic<bool>* interrupt = nullptr;
    // Where the conversion's lines go, in the order printed: the progress lines (and a few
    // errors) to `out`, warnings and errors to `err`; at the command line the process's standard
    // output and standard error. Null: not printed.
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Only errors and warnings: the progress lines are left out, but an error still goes to its
    // stream, `out` included.
    bool quiet = false;
};

// What a conversion did.
struct ConversionResult {
    int exitCode = exitSuccess; // exitSuccess, exitFailure or exitConcealed
    uint32_t framesWritten = 0;
    uint32_t framesAnnounced = 0; // what the input's "FRTE" chunk says; 0: not announced
    uint32_t concealedFrames = 0; // failed their end check; the preceding frame took their place
    uint32_t firstConcealedFrame = 0;
    bool endedEarly = false; // the frames ended before the input's sound data did
    // When it failed: the message that ended it, exactly as printed, and its stream.
    std::string errorText;
    Stream errorStream = Stream::standardError;
};

// Runs one conversion from opening the input to closing the output. Never ends the process and
// never throws for anything the files hold: every failure comes back in the result.
ConversionResult convert(const ConversionRequest& request);

} // namespace marlune
