/*
 * Translates between signal kinds and their command-line names by scanning one shared table, so
 * that both directions stay in agreement.
 */
#include "signal/SignalSettings.h"

#include <array>
#include <utility>

namespace marlune {

namespace {

constexpr std::array<std::pair<SignalKind, std::string_view>, 6> kindNames{{
    {SignalKind::music, "music"},
    {SignalKind::whiteNoise, "white"},
    {SignalKind::pinkNoise, "pink"},
    {SignalKind::chirp, "chirp"},
    {SignalKind::silence, "silence"},
    {SignalKind::bursts, "bursts"},
}};

} // namespace

std::string_view signalKindName(SignalKind kind)
{
    for (const auto& [candidate, name] : kindNames) {
        if (candidate == kind) {
            return name;
        }
    }
    // A kind that has no row in the table gives an empty view.
    return {};
}

std::optional<SignalKind> signalKindFromName(std::string_view name)
{
    for (const auto& [kind, candidate] : kindNames) {
        if (candidate == name) {
            return kind;
        }
    }
    // The comparison is exact, case included: "white" is found, "White" is not.
    return std::nullopt;
}

} // namespace marlune
