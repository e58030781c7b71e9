// The voice meters of the podiums: how loud the own voice goes out and how loud the
// voices of podiums 1 and 2 come in, each the lit part of one meter picture.
#include <QColor>
#include <QImage>
#include <QPainter>

#include "classframe/ChatFrame.h"
#include "classlogic/FrameRules.h"
#include "classui/FrameVideoTool.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// The loudest voice (peak to peak 65535) lights every column: its root is 255.
constexpr int kMeterColumns = 36, kMeterHeight = 4;
constexpr vcl::TColor kTileColour = 15921906;

// Green for a quiet voice, through yellow to red for one near the top.
QImage MeterPicture() {
  QImage picture(kMeterColumns, kMeterHeight, QImage::Format_RGB32);
  for (int x = 0; x < kMeterColumns; ++x) {
    const double t = static_cast<double>(x) / (kMeterColumns - 1);
    const QColor c = t < 0.6 ? QColor::fromRgbF(static_cast<float>(t / 0.6 * 0.9), 0.7f, 0.2f)
                             : QColor::fromRgbF(0.9f, static_cast<float>(0.7 * (1.0 - (t - 0.6) / 0.4)), 0.1f);
    for (int y = 0; y < kMeterHeight; ++y) picture.setPixelColor(x, y, c);
  }
  return picture;
}

}  // namespace

void TFrame_Chat_Client::BuildVoiceMeters() {
  Image1 = new vcl::TImage(this);
  Image1->setObjectName("Image1");
  vcl::TPicture picture;
  picture.Assign(MeterPicture());
  Image1->SetPicture(picture);
  Image1->hide();
  auto meter = [this](const char* Name, void (TFrame_Chat_Client::*Paint)()) {
    auto* box = new vcl::TPaintBox(Panel_Right);
    box->setObjectName(Name);
    box->Color = kTileColour;
    box->resize(Image1->Picture().Width(), Image1->Picture().Height());
    box->OnPaint = [this, Paint](QObject*) { (this->*Paint)(); };
    box->hide();
    return box;
  };
  PaintBox_Voice_1 = meter("PaintBox_Voice_1", &TFrame_Chat_Client::PaintBox_Voice_1Paint);
  PaintBox_Voice_2 = meter("PaintBox_Voice_2", &TFrame_Chat_Client::PaintBox_Voice_2Paint);
  PaintBox_Voice_Local = meter("PaintBox_Voice_Local", &TFrame_Chat_Client::PaintBox_Voice_LocalPaint);
}

void TFrame_Chat_Client::PlaceVoiceMeters() {
  const bool inRoom = Client && Client->RoomSession && Client->OwnUser.GroupId > 0;
  int32_t ownSlot = 0;
  for (int32_t slot = 1; slot <= 3 && inRoom; ++slot)
    if (Client->RoomSession->GetSlotUser(slot) == Client->OwnUser.UserId) ownSlot = slot;
  auto place = [&](vcl::TPaintBox* Box, int32_t Slot) {
    const TFrameVideoTool* tile = Slot > 0 ? VideoTiles[Slot - 1] : nullptr;
    const bool shown = inRoom && tile && !tile->isHidden() && tile->PanelClient->height() > Box->height() + 4;
    Box->setVisible(shown);
    if (!shown) return;
    Box->move(tile->x() + 4, tile->y() + tile->PanelClient->height() - Box->height() - 4);
    Box->raise();
  };
  place(PaintBox_Voice_1, 1);
  place(PaintBox_Voice_2, 2);
  // No one hears his own voice back: the own podium's meter is the own voice's.
  place(PaintBox_Voice_Local, ownSlot);
}

void TFrame_Chat_Client::PaintBox_Voice_LocalPaint() { PaintVoiceMeter(*PaintBox_Voice_Local, 0); }
void TFrame_Chat_Client::PaintBox_Voice_1Paint() { PaintVoiceMeter(*PaintBox_Voice_1, 1); }
void TFrame_Chat_Client::PaintBox_Voice_2Paint() { PaintVoiceMeter(*PaintBox_Voice_2, 2); }

void TFrame_Chat_Client::PaintVoiceMeter(vcl::TPaintBox& Box, int32_t Slot) {
  // The box keeps what it showed: a quieter voice must not leave the louder one lit.
  vcl::TCanvas& canvas = vcl::ClearedCanvas(Box);
  const vcl::TPicture& picture = Image1->Picture();
  const int32_t columns = VoiceMeterWidth(Slot, picture.Width());
  if (columns <= 0) return;
  canvas.Painter().drawImage(0, 0, picture.Image(), 0, 0, columns, picture.Height());
}

}  // namespace vizu
