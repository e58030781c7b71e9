// Panel 2's follow-reading slider, and the lesson's study points and average recording
// score in the score bars of the study view and of the operation sheet.
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "Drill.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

QLabel* MakeScoreLabel(QWidget* parent, const char* name, const char* text, int left, int width) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(left, 10, width, 20);
  if (text) l->setText(QString::fromUtf8(text));
  return l;
}

// The points label and the average label of a score bar, with the hint before them;
// suffix "_" names the operation sheet's.
void MakeScoreLabels(QWidget* bar, const QString& suffix) {
  auto name = [&](const char* base) { return (QString::fromLatin1(base) + suffix).toLatin1(); };
  MakeScoreLabel(bar, name("Label_CurScore").constData(), "本段积分：", 420, 70);
  MakeScoreLabel(bar, name("LblScore_CurBok").constData(), nullptr, 490, 80);
  MakeScoreLabel(bar, name("LblScore_Record").constData(), "录音平均得分：", 580, 140);
}

}  // namespace

void TDrillPanels::BuildFollowSlider() {
  QWidget* bar = chrome_.Find<QWidget>("Panel_Operation_Bottom_2");
  if (!bar) return;
  auto* slider = new vizu::TVekScrollbar(bar, vizu::TVekGeneration::Pane);
  slider->setObjectName(QStringLiteral("VekScrollbar_CurFollowSent"));
  slider->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*slider, "slider");
  slider->setGeometry(610, 24, 150, 16);
  PlaceFollowSlider(*bar);
  slider->SetParams(1, 1, 1);
  slider->OnChange = [this](QObject*) { book_.Enter([&] { VekScrollbar_CurFollowSentChange(); }); };
  // The drill moves it to the sentence it starts; its tag keeps the move quiet.
  drill_.MoveFollowSlider = [this](int32_t count, int32_t n) {
    auto* s = chrome_.Find<vizu::TVekScrollbar>("VekScrollbar_CurFollowSent");
    if (!s) return;
    s->Tag = 1;
    if (count > 0) s->SetParams(std::clamp(n, 1, count), count, 1);
    s->SetPosition(n);
    s->Tag = 0;
  };
}

void TDrillPanels::VekScrollbar_CurFollowSentChange() {
  auto* slider = chrome_.Find<vizu::TVekScrollbar>("VekScrollbar_CurFollowSent");
  if (!slider || slider->Tag != 0) return;
  drill_.FollowCursor = slider->Position() - 1;
  if (!drill_.Running) return;
  // Follow-reading moves on to the slider's sentence.
  slider->Tag = 1;
  ClickButton("Vek_Next_2");
  slider->Tag = 0;
}

void TDrillPanels::BuildScoreLabels() {
  if (QWidget* bar = chrome_.Find<QWidget>("Panel_Score_Bottom")) MakeScoreLabels(bar, QString());
}

void TDrillPanels::ShowScoreLabels() {
  // The operation sheet's bar comes with its sheet, after the study view's.
  QWidget* opBar = chrome_.Find<QWidget>("PaintBox_Main_Op_B");
  if (opBar && !opBar->findChild<QLabel*>(QStringLiteral("LblScore_CurBok_"))) MakeScoreLabels(opBar, "_");
  const QString points = vcl::ToQString(drill_.Labels.LblScore_CurBok);
  const QString average = vcl::ToQString(drill_.Labels.LblScore_Record);
  for (const char* name : {"LblScore_CurBok", "LblScore_CurBok_"})
    if (auto* l = chrome_.Find<QLabel>(name)) l->setText(points);
  if (average.isEmpty()) return;
  for (const char* name : {"LblScore_Record", "LblScore_Record_"})
    if (auto* l = chrome_.Find<QLabel>(name)) l->setText(average);
}

}  // namespace bookpane
