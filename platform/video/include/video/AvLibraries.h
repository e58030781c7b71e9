#pragma once
// The codec libraries (libavformat, libavcodec, libavutil, libswscale) are opened when
// the program first calls one of their functions: a camera, a classroom's coding, a
// recording. Linked, they and the dozens of codec libraries under them were mapped and
// relocated in every start, before the first screen, which uses none of them.
//
// Every function of theirs the program calls is defined in AvLibraries.cpp with the
// signature of its header; the first call opens the libraries of the versions built
// against. Without them the program cannot code at all, as it could not start before:
// the failure is logged and the process ends.

namespace video {

// Runs action once, right after the libraries are opened (at once when they already
// are), before the call that opened them goes on. The action may call them.
void WhenCodecLibrariesOpen(void (*action)());

}  // namespace video
