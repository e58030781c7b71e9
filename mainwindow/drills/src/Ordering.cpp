// The main window: sentence ordering (mode 5). The sentence's words lie shuffled as
// pieces; the learner drags them into order. The paint that finds them in order
// counts the answer and disables the pane, so later paints count nothing until the
// next sentence enables it again.
#include <QLabel>

#include "book/DictationText.h"
#include "book/PagePanes.h"
#include "book/SentencePieces.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr vcl::TColor kDropMarkColor = 0x002F2FDF;
constexpr vcl::TColor kPaneColor = vcl::clWhite;

const TSentencePiece& Piece(int32_t k) { return StudyState().SentencePieces[static_cast<size_t>(k - 1)]; }

bool PiecesInSentenceOrder() {
  const auto& s = StudyState();
  for (int32_t k = 2; k <= s.PieceCount; ++k)
    if (Piece(k).First < Piece(k - 1).First) return false;
  return true;
}

std::string PieceText(int32_t k) {
  const std::string& text = StudyState().CurSentenceTexts[0];
  const size_t from = static_cast<size_t>(std::max<int16_t>(Piece(k).First, 1) - 1);
  return from < text.size() ? text.substr(from, Piece(k).Length) : std::string();
}

}  // namespace

void TSentenceDrills::PbDisplay_5Paint() {
  auto& s = StudyState();
  vcl::TCanvas& target = PbDisplay_5->Canvas();
  target.Brush = vcl::TBrush{kPaneColor, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, PbDisplay_5->width(), PbDisplay_5->height()});
  page_.LayoutStudyPanes();
  if (!s.PlayingFlag) return;
  int32_t x = 10, y = 0;
  if (page_.WindowHeight() >= 768) y = std::max<int32_t>(0, 30 - static_cast<int32_t>(s.CurSentenceTexts[0].size()) / 4);
  TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return PbDisplay_5->Canvas(); });
  PbDisplay_5->Font.Height = 25;
  const int32_t fontHeight = s.PageZoom * 18 / 4;
  canvas.Font.Height = fontHeight;
  const TPageRect box{0, 0, PbDisplay_5->width(), PbDisplay_5->height()};
  LayoutSentencePieces(canvas, x, y, box);
  x = 10;
  y += fontHeight + 10;
  if (s.ShowLayers[1]) DrawDictationText(canvas, x, y, box, nullptr, -1, 2);
  if (s.PieceCount > 0 && PiecesInSentenceOrder() && PbDisplay_5->isEnabled()) {
    ScoreDrillAnswer(5);
    PbDisplay_5->setEnabled(false);
    StopAllPlayback();
    s.PlayState = 1;
    ReplayDrillSentence();
  }
  page_.RepaintOperationBoxes();
}

void TSentenceDrills::PbDisplay_5MouseDown(Qt::MouseButton Button, int X, int Y) {
  auto& s = StudyState();
  if (Button != Qt::LeftButton || !s.PlayingFlag) return;
  int32_t index = 0;
  if (!FindSentencePieceAt(index, X, Y)) return;
  s.GapPos = static_cast<int16_t>(index);
  s.PieceDropIndex = static_cast<int16_t>(index);
  LblWord_5->setText(vcl::ToQString(PieceText(index)));
  LblWord_5->adjustSize();
  LblWord_5->move(PbDisplay_5->x() + X + 5, PbDisplay_5->y() + Y + 5);
  LblWord_5->show();
  LblWord_5->raise();
  PbDisplay_5->setCursor(Qt::ClosedHandCursor);
}

// The insertion mark: a line down the left of the piece at the drop index, or right
// of the last piece past the end.
void TSentenceDrills::DrawPieceDropMark(vcl::TColor color) {
  const auto& s = StudyState();
  const int32_t k = s.PieceDropIndex;
  if (k < 1 || k > s.PieceCount + 1 || s.PieceCount < 1) return;
  const TSentencePiece& p = Piece(std::min(k, s.PieceCount));
  const int x = k > s.PieceCount ? p.Right + 1 : p.Left - 1;
  vcl::TCanvas& canvas = PbDisplay_5->Canvas();
  canvas.Pen.Color = color;
  canvas.Pen.Width = 1;
  canvas.MoveTo(x, p.Top);
  canvas.LineTo(x, p.Bottom);
}

void TSentenceDrills::PbDisplay_5MouseMove(int X, int Y) {
  auto& s = StudyState();
  // The pane lies beside the tabs: leaving a tab for it leaves no hover mark behind.
  page_.LightAllModeTabs();
  if (!s.PlayingFlag || LblWord_5->isHidden()) return;
  LblWord_5->move(PbDisplay_5->x() + X + 5, PbDisplay_5->y() + Y + 5);
  DrawPieceDropMark(kPaneColor);
  int32_t index = 0;
  if (FindPieceDropIndex(index, X, Y)) {
    s.PieceDropIndex = static_cast<int16_t>(index);
    DrawPieceDropMark(kDropMarkColor);
  }
}

void TSentenceDrills::PbDisplay_5MouseUp(Qt::MouseButton, int X, int Y) {
  auto& s = StudyState();
  // Only a drag that began on a piece moves one.
  const bool dragging = !LblWord_5->isHidden();
  LblWord_5->hide();
  PbDisplay_5->unsetCursor();
  if (!dragging || !s.PlayingFlag) return;
  int32_t index = 0;
  if (!FindPieceDropIndex(index, X, Y)) return;
  s.PieceDropIndex = static_cast<int16_t>(index);
  MoveSentencePiece();
  PbDisplay_5->update();
}

}  // namespace vizu
