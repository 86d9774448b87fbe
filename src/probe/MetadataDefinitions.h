#pragma once

// Display keys of the clip metadata dictionary and the neutral clip values.
// Every recogniser and every reader of the dictionary (players, fenlo-probe)
// uses these texts, so they live in one place.

#include <QString>

inline const QString VolStartTimecode = QStringLiteral("Start Timecode");
inline const QString VolEndTimecode = QStringLiteral("Out Timecode");
inline const QString VolNaturalSize = QStringLiteral("Size");
inline const QString VolModificationDate = QStringLiteral("Last Modified");
inline const QString VolCreationDate = QStringLiteral("Created");
inline const QString VolDuration = QStringLiteral("Duration");
inline const QString VolDisplayName = QStringLiteral("Name");
inline const QString VolVideoCodec = QStringLiteral("Video Codec");
inline const QString VolAudioCodec = QStringLiteral("Audio Codec");
inline const QString VolEditRate = QStringLiteral("Edit Rate");
inline const QString VolBitRate = QStringLiteral("Bit Rate");
inline const QString VolFrameCount = QStringLiteral("Frame Count");
inline const QString VolFrameRate = QStringLiteral("FPS");
// The capture curve and primaries; the stream's own tags when they say otherwise.
inline const QString VolGamma = QStringLiteral("Gamma");
inline const QString VolGamut = QStringLiteral("Gamut");
inline const QString VolStreamGamma = QStringLiteral("Stream Gamma");
inline const QString VolStreamGamut = QStringLiteral("Stream Gamut");

// The neutral start timecode and frame rate of a clip nobody can read.
inline const QString VolDefaultTimecode = QStringLiteral("00:00:00:00");
inline const QString VolDefaultFrameRate = QStringLiteral("29.97");
