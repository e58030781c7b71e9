#pragma once
// A throw-away program folder with the sample book in its book file list, the
// manual services (message boxes recorded, the clock still) and no open lesson.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"

class BookFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { vizu::StudyState().Reset(); }
  void TearDown() override { vizu::StudyState().Reset(); }

  // Reads the book's directory and opens its lesson k (1-based within the book).
  bool Open(int bookIndex, int k) {
    int first = vizu::LessonState().BokInfos->Count + 1;
    if (!vizu::ReadBookDirectory(bookIndex)) return false;
    vizu::StudyState().CurLessonIndex = first + k - 1;
    return vizu::LoadLessonData(vizu::StudyState().CurLessonIndex).Ok();
  }
  std::string LastBox() const { return services.Boxes.empty() ? std::string() : services.Boxes.back().Text; }

  rtl::TManualServices services;
  vizu::fixtures::TFixtureFolder folder;
};
