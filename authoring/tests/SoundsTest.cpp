// The sounds the build makes beside the executables: the ring tone decodes as MP3,
// and the default noise is a WAVE the player mixes (16 bits, sizes that cover it).
#include <gtest/gtest.h>

#include <cstring>

#include "audio/Mp3Decoder.h"
#include "audio/WavFile.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"


TEST(Sounds, TheRingToneIsAnMp3AndTheNoiseAWaveThePlayerMixes) {
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(rtl::ExecutableFolder() + "lib/Ringing.mivo", format, pcm));
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_GT(pcm.size(), 22050u);  // over half a second

  std::string noise;
  ASSERT_TRUE(rtl::ReadFileBytes(rtl::ExecutableFolder() + "Noise/Noise.mivo", noise));
  ASSERT_GT(noise.size(), 44u + 22050u * 2);
  uint32_t riff = 0, data = 0;
  std::memcpy(&riff, noise.data() + 4, 4);
  std::memcpy(&data, noise.data() + 40, 4);
  EXPECT_EQ(riff, noise.size() - 8);
  EXPECT_EQ(data, noise.size() - 44);
  ASSERT_TRUE(audio::ReadWavFile(rtl::ExecutableFolder() + "Noise/Noise.mivo", format, pcm));
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
}
