#pragma once
// The help window: a few fixed lines on what the tool does, shown modally by
// the main window's help button and hidden (not destroyed) when closed.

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

  void SpeedButton1Click();

 private:
  QLabel* add_label(int left, int top, int width, const QString& text);
};

}  // namespace kestrino
