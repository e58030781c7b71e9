#pragma once
// The main window and its parts make their components the same way: each carries its name,
// so tests and the debug lines find it.
#include <QWidget>

#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/WindowControl.h"
#include "mainwindow/TwoPanePage.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace vizu {

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return MakeWindowControl<T>(parent, name, left, top, width, height);
}

// A wave chart's zoom picture, 32 x 32, its face from the skin; chart and row say where
// it stands beside its chart.
struct TZoomPicture {
  vcl::TImage** image;
  const char* name;
  const char* picture;
  int chart;
  int row;
};
inline vcl::TImage* MakeZoomPicture(QWidget* parent, const TZoomPicture& z, int left, int top) {
  auto* image = Make<vcl::TImage>(parent, z.name, left, top, 32, 32);
  vcl::TPicture picture;
  if (LoadSkinPicture(picture, z.picture)) image->SetPicture(picture);
  return image;
}

// A study page's language switch: a face with the language's first character, as small
// as the text beside it.
inline TVekButton* MakeLanguageSwitch(QWidget* page, const char* name, bool english, int left, int top) {
  auto* button = new TVekButton(page);
  button->setObjectName(QString::fromLatin1(name));
  FitCaptionFaces(*button, "button_white", 32);
  button->setGeometry(left, top, 32, 32);
  button->SetCaption(rtl::Gbk(english ? "英" : "中"));
  button->SetShowCaption(true);
  KeepCaptionCentred(button);
  return button;
}

}  // namespace vizu
