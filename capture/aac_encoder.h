#pragma once
// AAC-ELD encoder wrapper: float PCM at any rate in, resampled to 16-bit
// stereo 44100 Hz, cut into 480-sample frames and encoded. One record per
// run of the encoder thread; not shared between threads.
#include <vector>

struct AacEncoder;

AacEncoder* openAacEncoder();

// Encodes `bytes` of interleaved 32-bit float PCM (inputRate, inputChannels)
// and appends every access unit completed by it to out, behind the *length
// bytes already there; at most `capacity` bytes in all (a unit that does not
// fit is dropped and logged). When unitSizes is given, the size of each
// appended unit is added to it, so that callers can send units one by one.
void encodeAacFrames(AacEncoder* encoder, const float* pcm, int bytes, unsigned char* out, int* length,
                     int inputRate, int inputChannels, int capacity, std::vector<int>* unitSizes = nullptr);

// The stream's AudioSpecificConfig as the encoder reports it.
std::vector<unsigned char> aacAudioSpecificConfig(const AacEncoder* encoder);

void closeAacEncoder(AacEncoder* encoder);
