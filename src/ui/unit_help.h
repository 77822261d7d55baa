#pragma once
// The help window. One instance lives as long as the program: closing it
// only hides it, so it comes back where the user left it.

#include <QDialog>

class QLabel;
class QToolButton;

namespace kestrino {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;   ///< the two text modes
  QLabel* Label10 = nullptr;

  void SpeedButton1Click();

 private:
  QLabel* addLabel(int left, int top, int width, const QString& text);
};

}  // namespace kestrino
