/*
 * Turns a byte stream into feature records: the chain's callback adds the frames, and the records
 * are processed only once the chain has finished.
 */
#include "panevoice/ReadFromStream.h"

namespace panevoice {

TDataFromStream::TDataFromStream(voice::TRandomSource Random) : Chain_(std::move(Random))
{
  // The callback captures this, so the object must stay at its address.
  Chain_.OnOutput = [this](std::span<double> Values, int Count) { Feature_.AddFrame(Values, Count); };
}

void TDataFromStream::AddStream(const voice::TReadBytes& Read, int64_t Length)
{
  Chain_.Reserve(Length);
  Chain_.Feed(Read, Length);
  Finish();
}

void TDataFromStream::Finish()
{
  Chain_.Finish();
  Feature_.Process();
}

}  // namespace panevoice
