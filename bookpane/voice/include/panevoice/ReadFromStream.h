#pragma once
// The pane's feature reader: PCM through the shared front end into the
// pane's own feature records.
#include <cstdint>

#include "panevoice/ReadFeature.h"
#include "voice/FeatureFrames.h"

namespace panevoice {

class TDataFromStream {
 public:
  // An empty Random draws from the shared source.
  explicit TDataFromStream(voice::TRandomSource Random = {});
  TDataFromStream(const TDataFromStream&) = delete;
  TDataFromStream& operator=(const TDataFromStream&) = delete;

  // Length bytes of 16-bit mono PCM at 11025 Hz from the reader's position, then Finish.
  void AddStream(const voice::TReadBytes& Read, int64_t Length);
  void Finish();

  const TReadFeature& Feature() const { return Feature_; }
  TReadFeature& Feature() { return Feature_; }

 private:
  voice::TFeatureChain Chain_;
  TReadFeature Feature_;
};

}  // namespace panevoice
