/*
 * Encodes one short sigma-delta frame with small, fixed filter and probability tables, leaving the
 * seed as all that varies, and makes the damaged frame from the same bytes.
 */
#include "tests/testkit/CodedFrames.h"

#include "encoder/FrameEncoder.h"
#include "tests/testkit/DsdMaterial.h"
#include "tests/testkit/TestFiles.h"

namespace marlune::testkit {

std::string codedMonoFrame(uint32_t seed)
{
    FrameDescription frame;
    frame.filterSegmentation = { true, 1, { {} } };
    frame.filterMapping = { true, { { 0 } } };
    frame.filters = { FilterDescription { { 100, -60, 20 }, {} } };
    frame.ptables = { { { 90, 70, 50, 30, 20, 10, 5, 2 }, {} } };
    // 4704 bytes are 37632 samples, 1/75 s at 2822400 Hz.
    return asString(encodeFrame(frame, sigmaDeltaFrame(1, 4704, seed)));
}

std::string damagedMonoFrame(uint32_t seed)
{
    return codedMonoFrame(seed) + "\xFF\xFF\xFF\xFF";
}

} // namespace marlune::testkit
