#pragma once
// How the pane's panels make their controls: each carries its name, so tests and the
// log find it; a caption button wears the skin's caption faces.
#include <algorithm>
#include <QString>
#include <QWidget>

#include <type_traits>

#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace bookpane {

// The pane's skinned buttons and bars are all of its own kind: no button reacts to the
// pointer leaving it, and a bar draws its track the pane's way.
template <typename T>
T* MakeControl(QWidget* parent, const char* name, int left, int top, int width, int height) {
  if constexpr (std::is_same_v<T, vizu::TVekButton> || std::is_same_v<T, vizu::TVekScrollbar>) {
    auto* control = new T(parent, vizu::TVekGeneration::Pane);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
  } else {
    return vizu::MakeNamedControl<T>(parent, name, left, top, width, height);
  }
}

// caption is UTF-8 source text.
inline vizu::TVekButton* CaptionButton(QWidget* parent, const char* name, const char* face, const char* caption,
                                       int left, int top, int width) {
  auto* button = MakeControl<vizu::TVekButton>(parent, name, left, top, width, 30);
  vizu::GiveCaptionFaces(*button, face, rtl::Gbk(caption));
  return button;
}

// A picture the form holds for painting; never shown. skin: a file of the skin
// folder, "" for a picture that stays empty.
inline vcl::TImage* HeldPicture(QWidget* parent, const char* name, const char* skin) {
  auto* image = new vcl::TImage(parent);
  image->setObjectName(QString::fromLatin1(name));
  image->SetAutoSize(true);
  if (*skin) image->LoadPicture(vizu::ImagesFolder() + skin);
  image->hide();
  return image;
}

// A page's zoom group: in, out and reset, named VekButton_Scale_In + ending and so
// on, in a row on the group's panel.
struct TZoomButtons {
  QWidget* Panel = nullptr;
  vizu::TVekButton *In = nullptr, *Out = nullptr, *Reset = nullptr;
};

inline TZoomButtons MakeZoomButtons(QWidget* parent, const char* panelName, const char* ending) {
  TZoomButtons z;
  z.Panel = MakeControl<QWidget>(parent, panelName, 0, 0, 80, 0);
  struct TFace {
    vizu::TVekButton** button;
    const char* name;
    const char* faces;
    const char* hint;
  };
  int x = 0;
  for (const TFace& f : {TFace{&z.In, "VekButton_Scale_In", "zoomin", "放大"},
                         {&z.Out, "VekButton_Scale_Out", "zoomout", "缩小"},
                         {&z.Reset, "VekButton_Scale_Reset", "zoomreset", "复原"}}) {
    const QString name = QString::fromLatin1(f.name) + QString::fromLatin1(ending);
    *f.button = MakeControl<vizu::TVekButton>(z.Panel, name.toLatin1().constData(), x, 0, 24, 24);
    vizu::LoadVekButtonFaces(**f.button, f.faces);
    (*f.button)->setToolTip(QString::fromUtf8(f.hint));
    // Each face as large as its picture, side by side: the panel holds them all.
    x += (*f.button)->width() + 2;
    z.Panel->resize(x - 2, std::max(z.Panel->height(), (*f.button)->height()));
  }
  return z;
}

}  // namespace bookpane
