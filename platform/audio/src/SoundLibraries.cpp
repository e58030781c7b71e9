// The machine's sound system is reached through PortAudio, the ALSA mixer and the sound
// server's client libraries, opened when the program first plays, records, sets a level
// or shares the desktop's sound (see rtl/LazyLibrary.h). Linked, they brought JACK's
// client, the sound server's file codecs and, through ALSA's plug-ins, the codec
// libraries' whole tree into every start. The MP3 decoder's library, likewise, is
// opened by the first MP3 decoded.

#include <alsa/asoundlib.h>
#include <mpg123.h>
#include <portaudio.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include "rtl/LazyLibrary.h"

namespace {

// The library object is a local static, so it is built on the first call, whichever thread makes
// it, and C++ makes other threads wait until that is done. Every later call returns the same
// object, so all the Pa_ functions below share one library. In the PortAudio backend each entry
// point goes through EnsurePortAudio first, which makes Pa_Initialize the first of them to be
// called; the reads and writes on the device thread come only after a stream has been opened.
rtl::TLazyLibrary& PortAudio() {
  // The number after .so is the major version of the library's binary interface, and it has to be
  // the one that portaudio.h describes. The plain name without a number usually comes only with
  // the development package, so a machine that merely runs the program may not have it.
  static rtl::TLazyLibrary library("libportaudio.so.2", "Sound devices");
  return library;
}
// Serves the card list and the simple mixer only; no ALSA stream function is forwarded, as the
// sound itself goes through PortAudio or the sound server. Apart from the element's name and the
// registration, the simple-element calls come in pairs, one for playback and one for capture, for
// switches, raw volumes and decibels alike. A call added for one direction will most likely need
// its twin.
rtl::TLazyLibrary& Alsa() {
  static rtl::TLazyLibrary library("libasound.so.2", "Sound levels");
  return library;
}
// Carries the asynchronous client interface, with both kinds of main loop: the plain one that the
// caller iterates itself, and the threaded one that runs on a thread of its own. Contexts and
// operations are the same types for either. Callbacks are handed on as plain pointers, so the
// library calls them directly, on whichever thread runs the loop, and not through anything in
// here.
rtl::TLazyLibrary& Pulse() {
  static rtl::TLazyLibrary library("libpulse.so.0", "Sound server");
  return library;
}
// Reached from more than one thread: DecodeMp3File decodes on its caller's thread, while the
// player builds its decoder on the thread of the run. The local static keeps two first uses from
// building two objects. The decoder's constructor calls mpg123_init, under its own once flag,
// ahead of every other mpg123 function, so that is the call which first needs the library.
rtl::TLazyLibrary& Mpg123() {
  static rtl::TLazyLibrary library("libmpg123.so.0", "MP3 decoding");
  return library;
}
// The pa_simple_ functions live in a library of their own, apart from libpulse, so they need a
// separate object; asking Pulse() for them would not find them. Only opening, freeing, reading and
// flushing are forwarded, which is enough to record but not to play: pa_simple_write would need a
// line of its own. The error codes these calls store are turned into text by pa_strerror, which is
// forwarded through Pulse().
rtl::TLazyLibrary& PulseSimple() {
  static rtl::TLazyLibrary library("libpulse-simple.so.0", "Sound server");
  return library;
}

}  // namespace

// Each line defines a function with the name and signature its C header declares, so callers such
// as the MP3 decoder use the usual names and link against these definitions. The arguments are the
// library, the return type, the name, the parameters and the same parameters as passed on:
// Pa_GetDeviceInfo takes (PaDeviceIndex device) and forwards (device). The parentheses keep a list
// with commas together as one macro argument. A signature that differs from the header's does not
// define the declared function, and as the libraries are not linked, a newly used function needs a
// line here or the link fails.
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_Initialize, (void), ())
RTL_LAZY_FORWARD(PortAudio(), PaDeviceIndex, Pa_GetDeviceCount, (void), ())
RTL_LAZY_FORWARD(PortAudio(), PaDeviceIndex, Pa_GetDefaultInputDevice, (void), ())
RTL_LAZY_FORWARD(PortAudio(), PaDeviceIndex, Pa_GetDefaultOutputDevice, (void), ())
RTL_LAZY_FORWARD(PortAudio(), const PaDeviceInfo*, Pa_GetDeviceInfo, (PaDeviceIndex device), (device))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_OpenStream,
                 (PaStream * *stream, const PaStreamParameters* inputParameters,
                  const PaStreamParameters* outputParameters, double sampleRate, unsigned long framesPerBuffer,
                  PaStreamFlags streamFlags, PaStreamCallback* streamCallback, void* userData),
                 (stream, inputParameters, outputParameters, sampleRate, framesPerBuffer, streamFlags,
                  streamCallback, userData))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_StartStream, (PaStream * stream), (stream))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_StopStream, (PaStream * stream), (stream))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_CloseStream, (PaStream * stream), (stream))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_ReadStream, (PaStream * stream, void* buffer, unsigned long frames),
                 (stream, buffer, frames))
RTL_LAZY_FORWARD(PortAudio(), PaError, Pa_WriteStream, (PaStream * stream, const void* buffer, unsigned long frames),
                 (stream, buffer, frames))
RTL_LAZY_FORWARD(PortAudio(), signed long, Pa_GetStreamReadAvailable, (PaStream * stream), (stream))

RTL_LAZY_FORWARD(Alsa(), int, snd_card_next, (int* card), (card))
RTL_LAZY_FORWARD(Alsa(), int, snd_card_get_name, (int card, char** name), (card, name))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_open, (snd_mixer_t * *mixer, int mode), (mixer, mode))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_attach, (snd_mixer_t * mixer, const char* name), (mixer, name))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_load, (snd_mixer_t * mixer), (mixer))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_close, (snd_mixer_t * mixer), (mixer))
RTL_LAZY_FORWARD(Alsa(), snd_mixer_elem_t*, snd_mixer_first_elem, (snd_mixer_t * mixer), (mixer))
RTL_LAZY_FORWARD(Alsa(), snd_mixer_elem_t*, snd_mixer_elem_next, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_register,
                 (snd_mixer_t * mixer, struct snd_mixer_selem_regopt* options, snd_mixer_class_t** classp),
                 (mixer, options, classp))
RTL_LAZY_FORWARD(Alsa(), const char*, snd_mixer_selem_get_name, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_has_playback_volume, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_has_playback_switch, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_has_capture_volume, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_has_capture_switch, (snd_mixer_elem_t * elem), (elem))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_playback_volume_range, (snd_mixer_elem_t * elem, long* min, long* max),
                 (elem, min, max))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_capture_volume_range, (snd_mixer_elem_t * elem, long* min, long* max),
                 (elem, min, max))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_playback_volume,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, long* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_capture_volume,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, long* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_playback_switch,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, int* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_capture_switch,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, int* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_playback_dB_range, (snd_mixer_elem_t * elem, long* min, long* max),
                 (elem, min, max))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_capture_dB_range, (snd_mixer_elem_t * elem, long* min, long* max),
                 (elem, min, max))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_playback_dB,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, long* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_get_capture_dB,
                 (snd_mixer_elem_t * elem, snd_mixer_selem_channel_id_t channel, long* value), (elem, channel, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_playback_dB_all, (snd_mixer_elem_t * elem, long value, int dir),
                 (elem, value, dir))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_capture_dB_all, (snd_mixer_elem_t * elem, long value, int dir),
                 (elem, value, dir))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_playback_volume_all, (snd_mixer_elem_t * elem, long value),
                 (elem, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_capture_volume_all, (snd_mixer_elem_t * elem, long value),
                 (elem, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_playback_switch_all, (snd_mixer_elem_t * elem, int value),
                 (elem, value))
RTL_LAZY_FORWARD(Alsa(), int, snd_mixer_selem_set_capture_switch_all, (snd_mixer_elem_t * elem, int value),
                 (elem, value))

RTL_LAZY_FORWARD(Pulse(), pa_mainloop*, pa_mainloop_new, (void), ())
RTL_LAZY_FORWARD(Pulse(), void, pa_mainloop_free, (pa_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), int, pa_mainloop_iterate, (pa_mainloop * m, int block, int* retval), (m, block, retval))
RTL_LAZY_FORWARD(Pulse(), pa_threaded_mainloop*, pa_threaded_mainloop_new, (void), ())
RTL_LAZY_FORWARD(Pulse(), void, pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), int, pa_threaded_mainloop_start, (pa_threaded_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), void, pa_threaded_mainloop_stop, (pa_threaded_mainloop * m), (m))
RTL_LAZY_FORWARD(Pulse(), pa_context*, pa_context_new, (pa_mainloop_api * mainloop, const char* name),
                 (mainloop, name))
RTL_LAZY_FORWARD(Pulse(), int, pa_context_connect,
                 (pa_context * c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api),
                 (c, server, flags, api))
RTL_LAZY_FORWARD(Pulse(), void, pa_context_disconnect, (pa_context * c), (c))
RTL_LAZY_FORWARD(Pulse(), void, pa_context_unref, (pa_context * c), (c))
RTL_LAZY_FORWARD(Pulse(), int, pa_context_errno, (const pa_context* c), (c))
RTL_LAZY_FORWARD(Pulse(), pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
RTL_LAZY_FORWARD(Pulse(), void, pa_context_set_state_callback,
                 (pa_context * c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata))
RTL_LAZY_FORWARD(Pulse(), void, pa_context_set_subscribe_callback,
                 (pa_context * c, pa_context_subscribe_cb_t cb, void* userdata), (c, cb, userdata))
RTL_LAZY_FORWARD(Pulse(), pa_operation*, pa_context_subscribe,
                 (pa_context * c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void* userdata),
                 (c, m, cb, userdata))
RTL_LAZY_FORWARD(Pulse(), pa_operation*, pa_context_get_server_info,
                 (pa_context * c, pa_server_info_cb_t cb, void* userdata), (c, cb, userdata))
RTL_LAZY_FORWARD(Pulse(), pa_operation*, pa_context_get_source_info_by_name,
                 (pa_context * c, const char* name, pa_source_info_cb_t cb, void* userdata), (c, name, cb, userdata))
RTL_LAZY_FORWARD(Pulse(), pa_operation_state_t, pa_operation_get_state, (const pa_operation* o), (o))
RTL_LAZY_FORWARD(Pulse(), void, pa_operation_unref, (pa_operation * o), (o))
RTL_LAZY_FORWARD(Pulse(), int, pa_sample_spec_valid, (const pa_sample_spec* format), (format))
RTL_LAZY_FORWARD(Pulse(), const char*, pa_strerror, (int error), (error))

RTL_LAZY_FORWARD(PulseSimple(), pa_simple*, pa_simple_new,
                 (const char* server, const char* name, pa_stream_direction_t dir, const char* dev,
                  const char* stream_name, const pa_sample_spec* ss, const pa_channel_map* map,
                  const pa_buffer_attr* attr, int* error),
                 (server, name, dir, dev, stream_name, ss, map, attr, error))
RTL_LAZY_FORWARD(PulseSimple(), void, pa_simple_free, (pa_simple * s), (s))
RTL_LAZY_FORWARD(PulseSimple(), int, pa_simple_read, (pa_simple * s, void* data, size_t bytes, int* error),
                 (s, data, bytes, error))
RTL_LAZY_FORWARD(PulseSimple(), int, pa_simple_flush, (pa_simple * s, int* error), (s, error))

// The header names some functions by their newer entries (mpg123_param is
// mpg123_param2): those are the ones forwarded.
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_init, (void), ())
RTL_LAZY_FORWARD(Mpg123(), mpg123_handle*, mpg123_new, (const char* decoder, int* error), (decoder, error))
RTL_LAZY_FORWARD(Mpg123(), void, mpg123_delete, (mpg123_handle * mh), (mh))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_close, (mpg123_handle * mh), (mh))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_param2, (mpg123_handle * mh, int type, long value, double fvalue),
                 (mh, type, value, fvalue))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_format_none, (mpg123_handle * mh), (mh))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_format, (mpg123_handle * mh, long rate, int channels, int encodings),
                 (mh, rate, channels, encodings))
RTL_LAZY_FORWARD(Mpg123(), void, mpg123_rates, (const long** list, size_t* number), (list, number))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_open_feed, (mpg123_handle * mh), (mh))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_feed, (mpg123_handle * mh, const unsigned char* in, size_t size),
                 (mh, in, size))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_read, (mpg123_handle * mh, void* outmemory, size_t outmemsize, size_t* done),
                 (mh, outmemory, outmemsize, done))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_getformat, (mpg123_handle * mh, long* rate, int* channels, int* encoding),
                 (mh, rate, channels, encoding))
RTL_LAZY_FORWARD(Mpg123(), int, mpg123_info2, (mpg123_handle * mh, struct mpg123_frameinfo2* mi), (mh, mi))
