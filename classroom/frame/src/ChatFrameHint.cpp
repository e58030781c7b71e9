// The hint panel that stands in for the classroom while there is no session: what the
// frame is doing ("正在连接服务器", "正在登录", ...) or why the connection went, with the
// picture that reconnects.
#include <QPainter>

#include "classframe/ChatFrame.h"
#include "foundation/SkinPictures.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// The hint's picture sits this far above the text.
constexpr int kReconnectAboveText = 40;

}  // namespace

void TFrame_Chat_Client::BuildHintPanel() {
  PaintBox_hint = new vcl::TPaintBox(Panel_Hint);
  PaintBox_hint->setObjectName("PaintBox_hint");
  PaintBox_hint->Color = vcl::clWhite;
  PaintBox_hint->OnPaint = [this](QObject*) { PaintBox_hintPaint(); };
  Image_Reconnect = new vcl::TImage(Panel_Hint);
  Image_Reconnect->setObjectName("Image_Reconnect");
  Image_Reconnect->resize(32, 32);
  Image_Reconnect->SetAutoSize(true);
  vcl::TPicture face;
  if (LoadSkinPicture(face, "skin/replay_default.png")) Image_Reconnect->SetPicture(face);
  Image_Reconnect->setCursor(Qt::PointingHandCursor);
  Image_Reconnect->OnClick = [this](QObject*) { Button_ReconnectClick(); };
  Image_Reconnect->hide();
}

void TFrame_Chat_Client::ShowConnectingState() {
  Panel_Hint->setGeometry(rect());
  PaintBox_hint->setGeometry(Panel_Hint->rect());
  Panel_Hint->show();
  Panel_Hint->raise();
  // Only a lost connection offers the picture: while a log-in is under way a second
  // one would only start over.
  Image_Reconnect->setVisible(Hint.starts_with(rtl::Gbk("连接已断开")));
  Image_Reconnect->raise();
  PaintBox_hint->update();
}

void TFrame_Chat_Client::ShowConnectedState() { Panel_Hint->hide(); }

void TFrame_Chat_Client::PaintBox_hintPaint() {
  vcl::TCanvas& c = vcl::ClearedCanvas(*PaintBox_hint);
  c.Font.Color = vcl::clBlack;
  const vcl::TSize size = c.TextExtent(Hint);
  const int left = (PaintBox_hint->width() - size.cx) / 2, top = (PaintBox_hint->height() - size.cy) / 2;
  c.TextOut(left, top, Hint);
  Image_Reconnect->move((PaintBox_hint->width() - Image_Reconnect->width()) / 2, top - kReconnectAboveText);
}

}  // namespace vizu
