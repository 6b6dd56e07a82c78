#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace levelgen {

// Draws the sample pictures into samplesDir/Pictures, builds the sample levels with the editor's
// own document, saves each as samplesDir/NAME.tredlok and exports it as levelsDir/NAME.tredloklevel
// with the given time stamp. Returns the names made; on a failure, says why in *error and returns
// what was made so far.
QStringList GenerateSamples(const QString& samplesDir, const QString& levelsDir, std::uint32_t stamp,
                            QString* error);

// The stamp the build uses, so that every build writes the same files: 2026-01-01 00:00 UTC.
inline constexpr std::uint32_t kSampleStamp = 1767225600u;

} // namespace levelgen
