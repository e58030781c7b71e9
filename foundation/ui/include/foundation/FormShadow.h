#pragma once
// The soft drop shadow of the program's own borderless windows: a separate window
// that never takes the input focus nor the mouse, follows one form, lies directly
// behind it and shows a blurred copy of the form's shape around it. The blur is
// made again only when the form's size changed; a move just moves the shadow.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "vcl/Graphics.h"

namespace vizu {

class TFormShadow : public QWidget {
 public:
  TFormShadow();
  ~TFormShadow() override;

  QWidget* Form() const { return form_; }
  // Follows form (nullptr: follows none); the form gets its rounded outline.
  void SetForm(QWidget* form);
  bool ShadowVisible() const { return shadowVisible_; }
  void SetShadowVisible(bool on);
  vcl::TColor Color() const { return color_; }
  void SetColor(vcl::TColor color);
  int RoundSize() const { return roundSize_; }
  void SetRoundSize(int size);
  int ShadowSize() const { return shadowSize_; }
  int Offset = 0;

  // The form's outline becomes a rounded rectangle (none while maximized).
  void UpdateFormRegion();
  // Places, renders and shows or hides the shadow for the form as it is now.
  void RefreshFrame();
  // The shadow as shown: the form's size plus ShadowSize on every side, the form's
  // picture inside the rounded outline, the shadow's colour with its blurred
  // intensity as alpha around it.
  const QImage& Layer() const { return layer_; }
  // Takes the form's present picture into the layer again.
  void Recompose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FormPosChanged();
  void RenderShadow();
  bool FormStateNormal() const;

  QPointer<QWidget> form_;
  bool shadowVisible_ = false;
  vcl::TColor color_ = vcl::clBlack;
  int roundSize_ = 0;
  int shadowSize_ = 6;
  bool dirty_ = true;
  QImage intensity_;  // the blurred shape, one byte per pixel
  QImage layer_;
};

// The blur of the shadow: each pixel's colour bytes become the mean of the four
// pixels r away diagonally (edges clamped), in place, top to bottom and left to right.
void ShadowBlurPass(QImage& image, int radius);

// The shadow the program's own windows wear (grey, corners of 6): it follows form
// (may be nullptr) and stays hidden until it is made visible.
std::unique_ptr<TFormShadow> MakeWindowShadow(QWidget* form);

// Hides the form the shared shadow follows, moves the shadow to form and shows form.
void ShowWithSharedShadow(QWidget* form);

}  // namespace vizu
