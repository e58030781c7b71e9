/*
 * Checks the byte layout of packed records and how they are read back. The first tests drive the
 * writer and reader field by field; the later ones use a sample struct whose single field list
 * serves both directions. Short input is covered in both styles.
 */
#include <gtest/gtest.h>

#include "rtl/ByteRecord.h"

using namespace rtl;

TEST(ByteRecord, WritesLittleEndianAndShortStringFields) {
  TByteWriter w;
  w.I32(0x01020304).ShortString("abc", 5).I16(-2).ShortString("toolong", 4);
  const std::string& d = w.Data();
  ASSERT_EQ(d.size(), 4u + 5 + 2 + 4);
  EXPECT_EQ(d.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  // A short string field is a length byte, the text and zero padding up to the field's size: 3,
  // "abc" and one zero make 5.
  EXPECT_EQ(d.substr(4, 5), std::string("\x03" "abc\0", 5));
  EXPECT_EQ(d.substr(9, 2), std::string("\xFE\xFF", 2));
  // The length byte takes one of the 4 bytes, so only three characters fit.
  EXPECT_EQ(d.substr(11, 4), std::string("\x03" "too", 4));

  TByteReader r(d);
  EXPECT_EQ(r.I32(), 0x01020304);
  EXPECT_EQ(r.ShortString(5), "abc");
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.ShortString(4), "too");
  EXPECT_TRUE(r.Ok());
}

TEST(ByteRecord, ShortReadsAreReportedAndDamagedLengthsClamped) {
  const std::string shortRecord("\x01\x02\x03\x04\x05\x06", 6);
  TByteReader r(shortRecord);
  EXPECT_EQ(r.I16(), 0x0201);
  EXPECT_TRUE(r.Result("header"));
  EXPECT_EQ(r.I32(), 0x06050403);
  EXPECT_EQ(r.I32(), 0);  // the first read that runs short is the one reported
  EXPECT_EQ(r.I16(), 0);
  EXPECT_FALSE(r.Ok());
  // The I16 and the first I32 used up all 6 bytes, so the next read fails at offset 6, reported on
  // top of the base of 100.
  EXPECT_EQ(Describe(r.Result("header", 100)), "header at byte 106: truncated");

  // A length byte of 200 in a 4-byte field reads only the field.
  const std::string damaged("\xC8xyz!", 5);
  TByteReader s(damaged);
  EXPECT_EQ(s.ShortString(4), "xyz");
  EXPECT_EQ(s.U8(), '!');
  EXPECT_TRUE(s.Ok());
}

namespace {

struct TSample {
  int8_t Small = 0;
  uint16_t Word = 0;
  std::string Name;
  int64_t Big = 0;
  double When = 0;
  std::array<uint8_t, 3> Spare{};

  // Self is deduced, so the same list can bind to a const record as well as to one being filled.
  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.Small, r.Word, Short(r.Name, 5), r.Big, r.When, r.Spare);
  }
};

}  // namespace

TEST(ByteRecord, OneFieldListPacksAndUnpacksTheSameLayout) {
  TSample s{-3, 0x0102, "toolong", -2, 1.5, {7, 8, 9}};
  const std::string bytes = PackRecord(s);
  TByteWriter expected;
  // Fields follow each other without alignment gaps: 1 + 2 + 5 + 8 + 8 + 3 = 27 bytes. 0xFD is -3
  // in one byte.
  expected.U8(0xFD).U16(0x0102).ShortString("toolong", 5).I64(-2).F64(1.5).Bytes("\x07\x08\x09");
  EXPECT_EQ(bytes, expected.Data());

  const TSample back = UnpackRecord<TSample>(bytes);
  EXPECT_EQ(back.Small, -3);
  EXPECT_EQ(back.Word, 0x0102);
  EXPECT_EQ(back.Name, "tool");
  EXPECT_EQ(back.Big, -2);
  EXPECT_EQ(back.When, 1.5);
  EXPECT_EQ(back.Spare, s.Spare);
}

TEST(ByteRecord, ARecordCutShortKeepsTheFieldsBeforeTheCutAndTheBytesOfTheFieldCut) {
  const TSample s{-3, 0x0102, "ab", 0x0807060504030201, 1.5, {7, 8, 9}};
  const std::string bytes = PackRecord(s);
  // What each cut leaves behind. At length 2 only Word's low byte is there, so 0x0102 reads as
  // 0x02; at 11, three bytes of Big remain and give 0x030201.
  struct TCut {
    size_t Length;
    uint16_t Word;
    const char* Name;
    int64_t Big;
  };
  // Small (1 byte), Word (2), Name (5), Big (8): cut inside Word, after Name, inside Big.
  for (const TCut& c : {TCut{2, 0x02, "", 0}, TCut{8, 0x0102, "ab", 0}, TCut{11, 0x0102, "ab", 0x030201}}) {
    SCOPED_TRACE(c.Length);
    TRecordReader r(std::string_view(bytes).substr(0, c.Length));
    TSample back;
    TSample::Fields(back, r);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(back.Small, -3);
    EXPECT_EQ(back.Word, c.Word);
    EXPECT_EQ(back.Name, c.Name);
    EXPECT_EQ(back.Big, c.Big);
    EXPECT_EQ(back.When, 0);
  }
}
