/*
 * Turns interleaved float sound of varying rate and channel count into raw AAC-ELD access units,
 * using swresample and the FDK encoder. Open an encoder, pass it the captured blocks in stream
 * order, then close it. Each block is resampled to 44100 Hz stereo 16-bit and queued in a fifo,
 * from which whole 480-sample frames are encoded. A remainder waits for the next call, so one
 * encoder must serve one stream and one call at a time; nothing here locks.
 */
#include "capture/aac_encoder.h"

#include "app/QsLog.h"
#include "capture/aac_eld.h"

#include <cstring>
#include <fdk-aac/aacenc_lib.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

struct AacEncoder {
    HANDLE_AACENCODER handle = nullptr;
    std::vector<unsigned char> config;
    SwrContext* resampler = nullptr;
    // The input format the current resampler was built for; each call is compared with it.
    int resamplerRate = 0;
    int resamplerChannels = 0;
    std::vector<int16_t> resampled;  // one call's resampler output, sized per call
    // Holds less than one frame, that is fewer than 960 values, between calls.
    std::vector<int16_t> fifo;       // interleaved stereo samples not yet encoded
};

namespace {
bool setParam(HANDLE_AACENCODER handle, AACENC_PARAM param, UINT value)
{
    const AACENC_ERROR err = aacEncoder_SetParam(handle, param, value);
    if (err != AACENC_OK) {
        QLOG_ERROR() << "AAC encoder parameter" << Qt::hex << int(param) << "refused:" << int(err);
        return false;
    }
    return true;
}

// Configured like the old libavcodec resampler: 16-tap Kaiser filter
// (beta 9), 2^10 phases, no interpolation, cut-off 0.8, always resampling,
// and mono copied to both channels at full level.
SwrContext* makeResampler(int inputRate, int inputChannels)
{
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, inputChannels);
    av_channel_layout_default(&outLayout, aac_eld::kChannels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, aac_eld::kSampleRate, &inLayout, AV_SAMPLE_FMT_FLT,
                            inputRate, 0, nullptr) < 0) {
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        return nullptr;
    }
    // The context has its own copies of the layouts by now, so the local ones can be released.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // These options take effect in swr_init, so they must be set between the allocation and that
    // call.
    av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_S16P, 0);
    av_opt_set_int(swr, "filter_size", 16, 0);
    av_opt_set_int(swr, "phase_shift", 10, 0);
    av_opt_set_int(swr, "linear_interp", 0, 0);
    av_opt_set_double(swr, "cutoff", 0.8, 0);
    av_opt_set_int(swr, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
    av_opt_set_int(swr, "kaiser_beta", 9, 0);
    av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
    if (inputChannels == 1) {
        // One weight for each output channel from the single input channel, hence the stride of 1
        // below.
        const double unity[2] = {1.0, 1.0};
        swr_set_matrix(swr, unity, 1);
    }
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return swr;
}

void encodeQueuedFrames(AacEncoder* encoder, unsigned char* out, int* length, int capacity, std::vector<int>* unitSizes)
{
    const size_t frameSamples = size_t(aac_eld::kFrameLength) * aac_eld::kChannels;
    unsigned char unit[8192];
    size_t consumed = 0;
    // A frame is 480 x 2 = 960 values. With 2100 queued, two frames are encoded and 180 values
    // stay for the next call.
    while (encoder->fifo.size() - consumed >= frameSamples) {
        void* inPtr = encoder->fifo.data() + consumed;
        INT inId = IN_AUDIO_DATA;
        INT inSize = INT(frameSamples * sizeof(int16_t));
        INT inElSize = sizeof(int16_t);
        AACENC_BufDesc inDesc = {1, &inPtr, &inId, &inSize, &inElSize};

        // Each unit is encoded into a local buffer first, so one that does not fit is dropped
        // whole and the caller's buffer never holds part of a unit.
        void* outPtr = unit;
        INT outId = OUT_BITSTREAM_DATA;
        INT outSize = sizeof(unit);
        INT outElSize = 1;
        AACENC_BufDesc outDesc = {1, &outPtr, &outId, &outSize, &outElSize};

        AACENC_InArgs inArgs = {};
        // Counts the values of both channels together, 960 and not 480.
        inArgs.numInSamples = INT(frameSamples);
        AACENC_OutArgs outArgs = {};
        const AACENC_ERROR err = aacEncEncode(encoder->handle, &inDesc, &outDesc, &inArgs, &outArgs);
        // Advances before the result is checked, so a frame the encoder refuses is skipped instead
        // of being tried again forever.
        consumed += frameSamples;
        if (err != AACENC_OK) {
            QLOG_ERROR() << "AAC encode failed:" << int(err);
            continue;
        }
        // The encoder may accept a frame without giving output yet; such a call adds no unit.
        const int n = outArgs.numOutBytes;
        if (n <= 0)
            continue;
        // The length is a running offset into the caller's buffer: with 1500 bytes used and a
        // capacity of 1800, a unit of 400 is dropped.
        if (*length + n > capacity) {
            QLOG_ERROR() << "AAC output buffer full, unit of" << n << "bytes dropped";
            continue;
        }
        memcpy(out + *length, unit, size_t(n));
        *length += n;
        // Raw units carry no header or length, so these sizes are what lets a caller split the
        // buffer back into units.
        if (unitSizes)
            unitSizes->push_back(n);
    }
    // The used front is removed once after the loop, so the remaining values are moved only once
    // per call.
    encoder->fifo.erase(encoder->fifo.begin(), encoder->fifo.begin() + std::ptrdiff_t(consumed));
}
}  // namespace

AacEncoder* openAacEncoder()
{
    auto* encoder = new AacEncoder;
    if (aacEncOpen(&encoder->handle, 0, aac_eld::kChannels) != AACENC_OK) {
        QLOG_ERROR() << "AAC encoder cannot be opened";
        delete encoder;
        return nullptr;
    }
    HANDLE_AACENCODER h = encoder->handle;
    // SBR is switched off explicitly: left to itself the library may pick
    // low-delay SBR with 960-sample frames, which decoders here cannot take.
    const bool ok = setParam(h, AACENC_AOT, aac_eld::kAudioObjectType) &&
                    setParam(h, AACENC_SAMPLERATE, aac_eld::kSampleRate) &&
                    setParam(h, AACENC_CHANNELMODE, MODE_2) && setParam(h, AACENC_CHANNELORDER, 1) &&
                    setParam(h, AACENC_GRANULE_LENGTH, aac_eld::kFrameLength) && setParam(h, AACENC_SBR_MODE, 0) &&
                    setParam(h, AACENC_BITRATE, aac_eld::kBitRate) && setParam(h, AACENC_TRANSMUX, TT_MP4_RAW) &&
                    setParam(h, AACENC_AFTERBURNER, 1);
    AACENC_InfoStruct info = {};
    // The call with null arguments makes the library apply the parameters set above; aacEncInfo
    // describes the finished set-up only after it.
    if (!ok || aacEncEncode(h, nullptr, nullptr, nullptr, nullptr) != AACENC_OK || aacEncInfo(h, &info) != AACENC_OK) {
        QLOG_ERROR() << "AAC encoder cannot be set up";
        aacEncClose(&encoder->handle);
        delete encoder;
        return nullptr;
    }
    if (int(info.frameLength) != aac_eld::kFrameLength) {
        QLOG_ERROR() << "AAC encoder frame length" << info.frameLength;
    }
    // Keeps the configuration the library itself produced, so aacAudioSpecificConfig describes
    // this encoder's actual stream.
    encoder->config.assign(info.confBuf, info.confBuf + info.confSize);
    encoder->fifo.reserve(size_t(aac_eld::kFrameLength) * aac_eld::kChannels * 4);
    return encoder;
}

void encodeAacFrames(AacEncoder* encoder, const float* pcm, int bytes, unsigned char* out, int* length,
                     int inputRate, int inputChannels, int capacity, std::vector<int>* unitSizes)
{
    // Unusable arguments leave the output and its length untouched. Units are appended at the
    // length passed in, which is not reset here, so the caller must set it.
    if (!encoder || !pcm || !out || !length || bytes <= 0 || inputRate <= 0 || inputChannels <= 0)
        return;
    // A change of the capture format (another output device) gets a new
    // resampler instead of being played at the wrong speed.
    if (encoder->resampler && (encoder->resamplerRate != inputRate || encoder->resamplerChannels != inputChannels))
        swr_free(&encoder->resampler);
    // Reached on the first call and after a format change, since swr_free also clears the pointer.
    // Values already in the fifo stay usable because they are in the output format.
    if (!encoder->resampler) {
        encoder->resampler = makeResampler(inputRate, inputChannels);
        encoder->resamplerRate = inputRate;
        encoder->resamplerChannels = inputChannels;
        if (!encoder->resampler) {
            QLOG_ERROR() << "resampler cannot be made for" << inputRate << inputChannels;
            return;
        }
    }

    // Samples per channel: 3840 bytes of stereo float are 3840 / (2 x 4) = 480. Trailing bytes
    // that do not fill a whole sample are ignored.
    const int inSamples = bytes / (inputChannels * int(sizeof(float)));
    if (inSamples <= 0)
        return;
    // An upper bound that also counts input the resampler still holds, so the buffer has room for
    // whatever the conversion returns.
    const int room = swr_get_out_samples(encoder->resampler, inSamples);
    if (room <= 0)
        return;
    encoder->resampled.resize(size_t(room) * aac_eld::kChannels);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(encoder->resampled.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(pcm)};
    const int produced = swr_convert(encoder->resampler, outPlanes, room, inPlanes, inSamples);
    // Early blocks may give nothing while the filter fills; their samples stay in the resampler
    // and come out later.
    if (produced <= 0)
        return;
    // Only the samples actually produced are queued; the rest of the buffer is spare room.
    encoder->fifo.insert(encoder->fifo.end(), encoder->resampled.begin(),
                         encoder->resampled.begin() + std::ptrdiff_t(produced) * aac_eld::kChannels);
    encodeQueuedFrames(encoder, out, length, capacity, unitSizes);
}

std::vector<unsigned char> aacAudioSpecificConfig(const AacEncoder* encoder)
{
    return encoder ? encoder->config : std::vector<unsigned char>();
}

void closeAacEncoder(AacEncoder* encoder)
{
    if (!encoder)
        return;
    // Samples still waiting in the resampler or the fifo are dropped, not padded to a last frame.
    swr_free(&encoder->resampler);
    aacEncClose(&encoder->handle);
    delete encoder;
}
