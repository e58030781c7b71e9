#pragma once
// The priority of the threads a voice passes through.

namespace rtl {

// Raises the calling thread to the priority sound servers give their audio threads,
// where the system allows it: round-robin real time at priority 5, else a nice of -11;
// else it stays as it was. A voice thread so keeps its pace on a machine whose every
// core is busy. True when raised.
bool RaiseToAudioPriority();

}  // namespace rtl
