// The voice's signal libraries, opened at their first use (see rtl/LazyLibrary.h): the
// resampler, echo canceller and noise cleaner of speexdsp when a voice is first captured
// or converted, and the MP3 encoder when the first MP3 is made. Linked, each was mapped
// and relocated in every start, whose first screen uses neither.

#include <lame/lame.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include "rtl/LazyLibrary.h"

namespace {

// Holds the one speexdsp object that the resampler, echo and preprocess forwards below share. A
// function's static is built when control first passes it, so a forward called from another file's
// static constructor still finds it ready, which a namespace-scope object would not promise. C++
// also guards that first pass: threads that arrive together wait for one construction.
rtl::TLazyLibrary& SpeexDsp() {
  // The name carries the library's major version, the form the dynamic loader finds at run time;
  // the plain .so name usually comes only with development packages. The second string is a
  // description in words, not part of the file name.
  static rtl::TLazyLibrary library("libspeexdsp.so.1", "Voice processing");
  return library;
}
// A separate object from SpeexDsp(), so that neither library depends on the other being there: a
// machine without the MP3 encoder can still resample and clean a voice.
rtl::TLazyLibrary& Lame() {
  static rtl::TLazyLibrary library("libmp3lame.so.0", "MP3 encoding");
  return library;
}

}  // namespace

// Each forward gives the library, the result type, the function's name, its parameters and the
// arguments to pass on. The two lists stand in parentheses so that their commas do not split the
// macro's arguments, and the second must name the first's parameters in the same order. The types
// have to agree with the declarations in the included headers, which callers compile against. A
// function that callers newly use needs its own forward here, since the libraries are not linked.
RTL_LAZY_FORWARD(SpeexDsp(), SpeexResamplerState*, speex_resampler_init,
                 (spx_uint32_t nb_channels, spx_uint32_t in_rate, spx_uint32_t out_rate, int quality, int* err),
                 (nb_channels, in_rate, out_rate, quality, err))
RTL_LAZY_FORWARD(SpeexDsp(), void, speex_resampler_destroy, (SpeexResamplerState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_resampler_skip_zeros, (SpeexResamplerState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_resampler_get_input_latency, (SpeexResamplerState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_resampler_process_int,
                 (SpeexResamplerState * st, spx_uint32_t channel_index, const spx_int16_t* in, spx_uint32_t* in_len,
                  spx_int16_t* out, spx_uint32_t* out_len),
                 (st, channel_index, in, in_len, out, out_len))
RTL_LAZY_FORWARD(SpeexDsp(), SpeexEchoState*, speex_echo_state_init, (int frame_size, int filter_length),
                 (frame_size, filter_length))
RTL_LAZY_FORWARD(SpeexDsp(), void, speex_echo_state_destroy, (SpeexEchoState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), void, speex_echo_state_reset, (SpeexEchoState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_echo_ctl, (SpeexEchoState * st, int request, void* ptr), (st, request, ptr))
RTL_LAZY_FORWARD(SpeexDsp(), void, speex_echo_cancellation,
                 (SpeexEchoState * st, const spx_int16_t* rec, const spx_int16_t* play, spx_int16_t* out),
                 (st, rec, play, out))
RTL_LAZY_FORWARD(SpeexDsp(), SpeexPreprocessState*, speex_preprocess_state_init, (int frame_size, int sampling_rate),
                 (frame_size, sampling_rate))
RTL_LAZY_FORWARD(SpeexDsp(), void, speex_preprocess_state_destroy, (SpeexPreprocessState * st), (st))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_preprocess_ctl, (SpeexPreprocessState * st, int request, void* ptr),
                 (st, request, ptr))
RTL_LAZY_FORWARD(SpeexDsp(), int, speex_preprocess_run, (SpeexPreprocessState * st, spx_int16_t* x), (st, x))

RTL_LAZY_FORWARD(Lame(), lame_global_flags*, lame_init, (void), ())
RTL_LAZY_FORWARD(Lame(), int, lame_close, (lame_global_flags * gfp), (gfp))
RTL_LAZY_FORWARD(Lame(), int, lame_set_in_samplerate, (lame_global_flags * gfp, int rate), (gfp, rate))
RTL_LAZY_FORWARD(Lame(), int, lame_set_out_samplerate, (lame_global_flags * gfp, int rate), (gfp, rate))
RTL_LAZY_FORWARD(Lame(), int, lame_set_num_channels, (lame_global_flags * gfp, int channels), (gfp, channels))
RTL_LAZY_FORWARD(Lame(), int, lame_set_mode, (lame_global_flags * gfp, MPEG_mode mode), (gfp, mode))
RTL_LAZY_FORWARD(Lame(), int, lame_set_brate, (lame_global_flags * gfp, int brate), (gfp, brate))
RTL_LAZY_FORWARD(Lame(), int, lame_set_disable_reservoir, (lame_global_flags * gfp, int disable), (gfp, disable))
RTL_LAZY_FORWARD(Lame(), int, lame_set_VBR, (lame_global_flags * gfp, vbr_mode mode), (gfp, mode))
RTL_LAZY_FORWARD(Lame(), int, lame_set_bWriteVbrTag, (lame_global_flags * gfp, int write), (gfp, write))
RTL_LAZY_FORWARD(Lame(), int, lame_init_params, (lame_global_flags * gfp), (gfp))
RTL_LAZY_FORWARD(Lame(), int, lame_encode_buffer,
                 (lame_global_flags * gfp, const short int buffer_l[], const short int buffer_r[], const int nsamples,
                  unsigned char* mp3buf, const int mp3buf_size),
                 (gfp, buffer_l, buffer_r, nsamples, mp3buf, mp3buf_size))
RTL_LAZY_FORWARD(Lame(), int, lame_encode_buffer_interleaved,
                 (lame_global_flags * gfp, short int pcm[], int num_samples, unsigned char* mp3buf, int mp3buf_size),
                 (gfp, pcm, num_samples, mp3buf, mp3buf_size))
RTL_LAZY_FORWARD(Lame(), int, lame_encode_flush, (lame_global_flags * gfp, unsigned char* mp3buf, int size),
                 (gfp, mp3buf, size))
RTL_LAZY_FORWARD(Lame(), size_t, lame_get_lametag_frame,
                 (const lame_global_flags* gfp, unsigned char* buffer, size_t size), (gfp, buffer, size))
RTL_LAZY_FORWARD(Lame(), const char*, get_lame_version, (void), ())
