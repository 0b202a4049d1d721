#pragma once
// The sound format sent to the receiver, shared with the fake receiver that
// decodes it: AAC-ELD, 44100 Hz stereo, 480 samples per access unit, raw
// access units without transport framing.
#include <cstdint>

namespace aac_eld {
constexpr int kFrameLength = 480;  // samples per channel in one access unit
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBitRate = 192000;
constexpr int kAudioObjectType = 39;  // ER AAC-ELD
// AudioSpecificConfig of that stream: ELD, 44100 Hz, two channels, 480-sample
// frames, no low-delay SBR.
constexpr uint8_t kAudioSpecificConfig[4] = {0xF8, 0xE8, 0x50, 0x00};
}  // namespace aac_eld
